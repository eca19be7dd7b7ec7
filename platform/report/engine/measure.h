#pragma once

// Text measurement for preparation: how a text of an element breaks into
// lines and how much room it takes, with print metrics on a 1200 dpi
// reference device (never the screen), so that every output agrees.

#include "platform/report/engine/document.h"
#include "platform/report/engine/model.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace platform::report {

struct MeasuredLine
{
    QString text;
    double top = 0; // mm from the top of the text block
    double height = 0;
    std::shared_ptr<const ShapedLine> shaped; // what the painter draws
};

struct Measured
{
    QList<MeasuredLine> lines;
    double height = 0;
};

// Lays out text with print metrics. Results are kept by text, font and
// width, because most elements (captions) print the same text on every band.
class Measurer
{
public:
    Measurer();

    // What a page can show of an element: lines below `maxHeightMm` and
    // text past `maxWidthMm` are never laid out, so a text of any length
    // costs at most a page. `tick` is called between long stretches of work.
    void setBounds(double maxWidthMm, double maxHeightMm, std::function<void()> tick);

    const Measured &measure(const QString &text, const FontSpec &fontSpec, int fontIndex,
                            double widthMm, bool wrap);
    // Width of the widest line of `text` set without wrapping (up to the
    // widest a page shows).
    double textWidth(const QString &text, const FontSpec &fontSpec, int fontIndex);
    double lineHeight(const FontSpec &fontSpec, int fontIndex);
    // One line of text shaped for the painter (kept by text and font);
    // nullptr for what is drawn as text instead (empty, very long, right to
    // left or with tabs).
    std::shared_ptr<const ShapedLine> shape(const QString &line, const FontSpec &fontSpec,
                                            int fontIndex);

private:
    const QFont &font(const FontSpec &fontSpec, int index);
    std::pair<qsizetype, double> advance(const QString &text, const QFont &font, double maxWidthMm);
    Measured layout(const QString &text, const QFont &font, int fontIndex, double widthMm,
                    bool wrap);
    std::shared_ptr<const ShapedLine> shaped(const QString &line, const QFont &font, int fontIndex);

    QImage m_device;
    double m_maxWidthMm = 1e9;
    double m_maxHeightMm = 1e9;
    std::function<void()> m_tick;
    Measured m_uncached;
    QHash<QString, double> m_widths;
    QList<QFont> m_fonts;
    QHash<QString, Measured> m_cache;
    QHash<QString, std::shared_ptr<const ShapedLine>> m_shaped;
};

// Shapes the text runs of a document read from a file, as its preparation
// did: a prepared file holds no glyphs.
void shapeTexts(Document &document);

} // namespace platform::report
