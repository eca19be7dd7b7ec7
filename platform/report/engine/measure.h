#pragma once

// Text measurement for preparation: how a text of an element breaks into
// lines and how much room it takes, with print metrics on a 1200 dpi
// reference device (never the screen), so that every output agrees.

#include "platform/report/engine/model.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace platform::report {

struct MeasuredLine
{
    QString text;
    double top = 0; // mm from the top of the text block
    double height = 0;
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

private:
    const QFont &font(const FontSpec &fontSpec, int index);
    std::pair<qsizetype, double> advance(const QString &text, const QFont &font, double maxWidthMm);
    Measured layout(const QString &text, const QFont &font, double widthMm, bool wrap);

    QImage m_device;
    double m_maxWidthMm = 1e9;
    double m_maxHeightMm = 1e9;
    std::function<void()> m_tick;
    Measured m_uncached;
    QHash<QString, double> m_widths;
    QList<QFont> m_fonts;
    QHash<QString, Measured> m_cache;
};

} // namespace platform::report
