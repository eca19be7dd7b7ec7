// Text measurement: line breaking and widths with print metrics, and the
// caches that spare most elements (captions, repeated values) a second
// layout.
#include "platform/report/engine/measure.h"

#include "platform/report/engine/units.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace platform::report {

namespace {

constexpr double cPxPerMm = cReferenceDpi / cMmPerInch;

// Texts longer than this are measured in pieces of about this length.
constexpr qsizetype kPiece = 4096;
constexpr qsizetype kCachedLength = 2048;

// The value kept under `key`, made by `make` the first time. A cache past
// its bound starts again: most texts repeat within a page or two.
template <class Value, class Make>
const Value &kept(QHash<QString, Value> &cache, const QString &key, Make make)
{
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    if (cache.size() > 20000)
        cache.clear();
    return *cache.insert(key, make());
}

} // namespace

Measurer::Measurer() : m_device(8, 8, QImage::Format_Mono)
{
    const int dpm = int(std::lround(cReferenceDpi / 0.0254));
    m_device.setDotsPerMeterX(dpm);
    m_device.setDotsPerMeterY(dpm);
}

void Measurer::setBounds(double maxWidthMm, double maxHeightMm, std::function<void()> tick)
{
    m_maxWidthMm = maxWidthMm;
    m_maxHeightMm = maxHeightMm;
    m_tick = std::move(tick);
}

const Measured &Measurer::measure(const QString &text, const FontSpec &fontSpec, int fontIndex,
                                  double widthMm, bool wrap)
{
    // Long texts are seldom repeated; their keys would cost as much as them.
    if (text.size() > kCachedLength) {
        m_uncached = layout(text, font(fontSpec, fontIndex), fontIndex, widthMm, wrap);
        return m_uncached;
    }
    const QString key = QString::number(fontIndex) + u'|' + QString::number(widthMm, 'f', 3) +
                        (wrap ? u'w' : u'n') + u'|' + text;
    return kept(m_cache, key,
                [&] { return layout(text, font(fontSpec, fontIndex), fontIndex, widthMm, wrap); });
}

double Measurer::textWidth(const QString &text, const FontSpec &fontSpec, int fontIndex)
{
    const auto widest = [&] {
        const QFont &f = font(fontSpec, fontIndex);
        double width = 0;
        for (const QString &line :
             QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n'))
            width = qMax(width, advance(line, f, m_maxWidthMm).second);
        return width;
    };
    if (text.size() > kCachedLength)
        return widest();
    return kept(m_widths, QString::number(fontIndex) + u'|' + text, widest);
}

double Measurer::lineHeight(const FontSpec &fontSpec, int fontIndex)
{
    return QFontMetricsF(font(fontSpec, fontIndex), &m_device).height() / cPxPerMm;
}

const QFont &Measurer::font(const FontSpec &fontSpec, int index)
{
    while (m_fonts.size() <= index)
        m_fonts.append(QFont());
    QFont &f = m_fonts[index];
    if (f.family() != fontSpec.family || f.pointSizeF() != fontSpec.pointSize ||
        f.bold() != fontSpec.bold || f.italic() != fontSpec.italic) {
        QFont made(fontSpec.family);
        made.setPointSizeF(fontSpec.pointSize);
        made.setBold(fontSpec.bold);
        made.setItalic(fontSpec.italic);
        made.setUnderline(fontSpec.underline);
        made.setStrikeOut(fontSpec.strikeOut);
        made.setHintingPreference(QFont::PreferNoHinting);
        f = QFont(made, &m_device);
    }
    return f;
}

// How many characters of `text` fit in `maxWidthMm` (all when they do),
// and their width in mm, measured piece by piece so that a line of any
// length costs no more than the width a page shows.
std::pair<qsizetype, double> Measurer::advance(const QString &text, const QFont &font,
                                               double maxWidthMm)
{
    const QFontMetricsF metrics(font, &m_device);
    if (text.size() <= kPiece)
        return {text.size(), metrics.horizontalAdvance(text) / cPxPerMm};
    double width = 0;
    qsizetype done = 0;
    while (done < text.size() && width <= maxWidthMm) {
        qsizetype piece = qMin(kPiece, text.size() - done);
        // A surrogate pair stays in one piece.
        if (done + piece < text.size() && text.at(done + piece - 1).isHighSurrogate())
            ++piece;
        width += metrics.horizontalAdvance(text.mid(done, piece)) / cPxPerMm;
        done += piece;
        if (m_tick)
            m_tick();
    }
    return {done, width};
}

Measured Measurer::layout(const QString &text, const QFont &font, int fontIndex, double widthMm,
                          bool wrap)
{
    Measured m;
    const double lineHeight = QFontMetricsF(font, &m_device).height() / cPxPerMm;
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList paragraphs = plain.split(u'\n');
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    const auto full = [&] { return m.height >= m_maxHeightMm; };
    for (const QString &paragraph : paragraphs) {
        if (full())
            break;
        if (paragraph.isEmpty() || !wrap) {
            // What lies past the widest a page shows is never seen.
            const qsizetype shown =
                paragraph.size() > kPiece
                    ? advance(paragraph, font, qMax(widthMm, m_maxWidthMm)).first
                    : paragraph.size();
            m.lines.append(MeasuredLine{paragraph.left(shown), m.height, lineHeight, nullptr});
            m.height += lineHeight;
            continue;
        }
        // A long paragraph is laid out a window at a time (the cost of
        // one layout grows faster than its text): every line of a window
        // but its last is final, and the next window starts at that one.
        qsizetype start = 0;
        qsizetype window = kPiece;
        while (start < paragraph.size() && !full()) {
            const qsizetype length = qMin(window, paragraph.size() - start);
            const bool last = start + length >= paragraph.size();
            QTextLayout layout(paragraph.mid(start, length), font, &m_device);
            layout.setTextOption(option);
            layout.beginLayout();
            QList<std::pair<int, int>> lines;
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(qMax(1.0, widthMm * cPxPerMm));
                lines.append({line.textStart(), line.textLength()});
            }
            layout.endLayout();
            if (!last && lines.size() < 2) {
                window *= 2; // one line longer than the window
                continue;
            }
            const qsizetype keep = last ? lines.size() : lines.size() - 1;
            for (qsizetype i = 0; i < keep && !full(); ++i) {
                m.lines.append(MeasuredLine{paragraph.mid(start + lines[i].first, lines[i].second),
                                            m.height, lineHeight, nullptr});
                m.height += lineHeight;
            }
            start = last ? paragraph.size() : start + lines.last().first;
            if (m_tick && !last)
                m_tick();
        }
    }
    // Trailing blanks of a wrapped line take no room on the page.
    for (MeasuredLine &line : m.lines) {
        while (line.text.endsWith(u' ') && wrap && m.lines.size() > 1)
            line.text.chop(1);
        line.shaped = shaped(line.text, font, fontIndex);
    }
    return m;
}

std::shared_ptr<const ShapedLine> Measurer::shape(const QString &line, const FontSpec &fontSpec,
                                                  int fontIndex)
{
    return shaped(line, font(fontSpec, fontIndex), fontIndex);
}

std::shared_ptr<const ShapedLine> Measurer::shaped(const QString &line, const QFont &font,
                                                   int fontIndex)
{
    // What drawText lays out in ways of its own is left to it.
    if (line.isEmpty() || line.size() > kPiece || line.contains(u'\t') || line.isRightToLeft())
        return nullptr;
    const auto make = [&]() -> std::shared_ptr<const ShapedLine> {
        QTextLayout layout(line, font, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (textLine.isValid())
            textLine.setPosition(QPointF());
        layout.endLayout();
        if (!textLine.isValid())
            return nullptr;
        auto made = std::make_shared<ShapedLine>();
        made->runs = textLine.glyphRuns();
        made->width = textLine.naturalTextWidth();
        made->height = textLine.ascent() + textLine.descent();
        return made;
    };
    if (line.size() > kCachedLength)
        return make();
    return kept(m_shaped, QString::number(fontIndex) + u'|' + line, make);
}

void shapeTexts(Document &document)
{
    Measurer measurer;
    const QList<FontSpec> &fonts = document.fonts();
    for (int i = 0; i < document.pageCount(); ++i)
        for (Primitive &p : document.page(i).primitives)
            if (p.kind == Primitive::Text && p.font >= 0 && p.font < fonts.size())
                p.shaped = measurer.shape(p.text, fonts.at(p.font), p.font);
}

} // namespace platform::report
