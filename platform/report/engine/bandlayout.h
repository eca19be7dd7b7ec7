#pragma once

// One band laid out: its elements evaluated and measured, grown and shifted,
// then placed on a page as primitives. Where the band goes (page breaks,
// headers and footers) is the preparation's.

#include "platform/report/engine/measure.h"
#include "platform/report/engine/model.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

namespace platform::report {

class CursorLookup;
class Document;
class Expressions;
struct PreparedPage;

// One element of a band as it will be placed.
struct Placed
{
    const Element *element = nullptr;
    QRectF rect; // relative to the band
    QString text;
    int font = -1;
    int image = -1;
    Measured lines;
    double textHeight = 0;
};

class BandLayout
{
public:
    struct Hooks
    {
        // Runs an element's handlers and script before it is evaluated.
        std::function<void(Element &)> beforePrint;
        // Raises ReportError when the run passed its limits, naming `where`.
        std::function<void(const QString &where)> checkLimits;
    };

    BandLayout(Document &document, Measurer &measurer, Expressions &expressions,
               const CursorLookup &cursors, double printableWidthMm, Hooks hooks)
        : m_doc(document), m_measurer(measurer), m_expressions(expressions), m_cursors(cursors),
          m_printableWidthMm(printableWidthMm), m_hooks(std::move(hooks))
    {
    }

    // The band's visible elements where they go relative to the band, and
    // the band's height with them.
    QList<Placed> layout(Band &band, double &height);
    // Adds the primitives of `placed` to `page` with the band's top left
    // corner at (x, y) mm.
    void place(const QList<Placed> &placed, PreparedPage &page, double x, double y) const;

private:
    Document &m_doc;
    Measurer &m_measurer;
    Expressions &m_expressions;
    const CursorLookup &m_cursors;
    double m_printableWidthMm;
    Hooks m_hooks;
};

} // namespace platform::report
