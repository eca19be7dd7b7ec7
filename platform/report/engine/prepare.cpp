// Preparation: a report model and its data become a document of pages.
//
// The run works on a copy of the model, so that what handlers and the script
// change (captions set per row) lasts from band to band within the run and
// never reaches the model. Each band is laid out in two steps: its elements
// are evaluated and measured (print metrics on a 1200 dpi reference device,
// never the screen), then placed on the page, breaking to a new page when the
// band does not fit above the page footer. Page totals are filled in once the
// page count is known.
#include "platform/report/engine/prepare.h"

#include "platform/core/formatsettings.h"
#include "platform/db/valuetext.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/units.h"

#include <QDate>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform::report {

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return db::valuetext::number(value.toDouble());
    case QMetaType::QDateTime:
        return db::valuetext::dateTime(value.toDateTime());
    case QMetaType::QDate:
        return core::formatSettings().dateText(value.toDate());
    case QMetaType::QTime:
        return core::formatSettings().timeText(value.toTime());
    case QMetaType::QByteArray:
        return QString(); // a blob has no text
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

namespace {

// Page totals are not known while the pages are built: one character stands
// for them, about as wide as the digits that replace it.
const QString cTotalPagesMark = QString(QChar(0xE000));

constexpr double cReferenceDpi = 1200;
constexpr double cPxPerMm = cReferenceDpi / 25.4;
constexpr double cTextGapX = 2 * cMmPerUnit; // inner margins of a text element
constexpr double cTextGapY = 1 * cMmPerUnit;

struct TextLine
{
    QString text;
    double top = 0; // mm from the top of the text block
    double height = 0;
};

struct Measured
{
    QList<TextLine> lines;
    double height = 0;
};

// Lays out text with print metrics. Results are kept by text, font and
// width, because most elements (captions) print the same text on every band.
class Measurer
{
public:
    Measurer() : m_device(8, 8, QImage::Format_Mono)
    {
        const int dpm = int(std::lround(cReferenceDpi / 0.0254));
        m_device.setDotsPerMeterX(dpm);
        m_device.setDotsPerMeterY(dpm);
    }

    // What a page can show of an element: lines below `maxHeightMm` and
    // text past `maxWidthMm` are never laid out, so a text of any length
    // costs at most a page. `tick` is called between long stretches of work.
    void setBounds(double maxWidthMm, double maxHeightMm, std::function<void()> tick)
    {
        m_maxWidthMm = maxWidthMm;
        m_maxHeightMm = maxHeightMm;
        m_tick = std::move(tick);
    }

    const Measured &measure(const QString &text, const FontSpec &fontSpec, int fontIndex,
                            double widthMm, bool wrap)
    {
        // Long texts are seldom repeated; their keys would cost as much as them.
        if (text.size() > kCachedLength) {
            m_uncached = layout(text, font(fontSpec, fontIndex), widthMm, wrap);
            return m_uncached;
        }
        const QString key = QString::number(fontIndex) + u'|' + QString::number(widthMm, 'f', 3) +
                            (wrap ? u'w' : u'n') + u'|' + text;
        auto found = m_cache.constFind(key);
        if (found != m_cache.constEnd())
            return found.value();
        if (m_cache.size() > 20000)
            m_cache.clear();
        return *m_cache.insert(key, layout(text, font(fontSpec, fontIndex), widthMm, wrap));
    }

    // Width of the widest line of `text` set without wrapping (up to the
    // widest a page shows).
    double textWidth(const QString &text, const FontSpec &fontSpec, int fontIndex)
    {
        const bool cached = text.size() <= kCachedLength;
        const QString key = cached ? QString::number(fontIndex) + u'|' + text : QString();
        if (cached) {
            auto found = m_widths.constFind(key);
            if (found != m_widths.constEnd())
                return found.value();
            if (m_widths.size() > 20000)
                m_widths.clear();
        }
        const QFont &f = font(fontSpec, fontIndex);
        double width = 0;
        for (const QString &line :
             QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n'))
            width = qMax(width, advance(line, f, m_maxWidthMm).second);
        if (cached)
            m_widths.insert(key, width);
        return width;
    }

    double lineHeight(const FontSpec &fontSpec, int fontIndex)
    {
        return QFontMetricsF(font(fontSpec, fontIndex), &m_device).height() / cPxPerMm;
    }

private:
    const QFont &font(const FontSpec &fontSpec, int index)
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

    // Texts longer than this are measured in pieces of about this length.
    static constexpr qsizetype kPiece = 4096;
    static constexpr qsizetype kCachedLength = 2048;

    // How many characters of `text` fit in `maxWidthMm` (all when they do),
    // and their width in mm, measured piece by piece so that a line of any
    // length costs no more than the width a page shows.
    std::pair<qsizetype, double> advance(const QString &text, const QFont &font, double maxWidthMm)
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

    Measured layout(const QString &text, const QFont &font, double widthMm, bool wrap)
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
                m.lines.append(TextLine{paragraph.left(shown), m.height, lineHeight});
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
                    m.lines.append(TextLine{paragraph.mid(start + lines[i].first, lines[i].second),
                                            m.height, lineHeight});
                    m.height += lineHeight;
                }
                start = last ? paragraph.size() : start + lines.last().first;
                if (m_tick && !last)
                    m_tick();
            }
        }
        // Trailing blanks of a wrapped line take no room on the page.
        for (TextLine &line : m.lines)
            while (line.text.endsWith(u' ') && wrap && m.lines.size() > 1)
                line.text.chop(1);
        return m;
    }

    QImage m_device;
    double m_maxWidthMm = 1e9;
    double m_maxHeightMm = 1e9;
    std::function<void()> m_tick;
    Measured m_uncached;
    QHash<QString, double> m_widths;
    QList<QFont> m_fonts;
    QHash<QString, Measured> m_cache;
};

// The memory the process holds now (resident pages), in bytes.
qint64 residentBytes()
{
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    long long size = 0, resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2)
        return 0;
    return qint64(resident) * pageSize;
}

// Watches a run from a thread of its own: once it passes its time or its
// memory, the script under way is interrupted (a script's own loop, or one
// native call, never returns to the engine otherwise), and the run stops at
// its next check.
class RunGuard
{
public:
    RunGuard(const PrepareLimits &limits, ScriptHost *script)
        : m_limits(limits), m_script(script), m_start(std::chrono::steady_clock::now()),
          m_baseline(residentBytes()), m_thread([this] { watch(); })
    {
    }
    ~RunGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    bool late() const { return std::chrono::steady_clock::now() - m_start >= m_limits.time; }
    qint64 used() const { return qMax<qint64>(0, residentBytes() - m_baseline); }
    qint64 bytesLeft() const { return m_limits.memoryBytes - used(); }
    bool overMemory() const { return m_overMemory.load() || used() > m_limits.memoryBytes; }
    const PrepareLimits &limits() const { return m_limits; }

private:
    void watch()
    {
        constexpr auto kEvery = std::chrono::milliseconds(5);
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, kEvery, [this] { return m_stop; })) {
            const bool memory = used() > m_limits.memoryBytes;
            if (memory)
                m_overMemory = true;
            if ((memory || late()) && m_script && !m_interrupted) {
                m_interrupted = true;
                m_script->interrupt();
            }
        }
    }

    PrepareLimits m_limits;
    ScriptHost *m_script;
    std::chrono::steady_clock::time_point m_start;
    qint64 m_baseline;
    std::atomic<bool> m_overMemory{false};
    bool m_interrupted = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is set
};

// The user's cancel, from the progress callback.
struct Cancelled
{
};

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

class Run
{
public:
    Run(const ReportModel &model, const PrepareContext &context)
        : m_run(model), m_context(context),
          m_now(context.now.isValid() ? context.now : QDateTime::currentDateTime()),
          m_guard(context.limits, context.script)
    {
        m_doc = std::make_unique<Document>();
        m_doc->title = model.title;
        m_doc->preparedAt = m_now;
    }

    std::unique_ptr<Document> execute();

private:
    DataCursor *cursor(const QString &name, const QString &user) const;
    DataCursor *cursorWith(const QString &name, const QString &field, const QString &user) const;
    QString evaluate(const QString &text, const QString &elementName, int depth = 0);
    QString evaluateOne(const QString &expression, const QString &elementName, int depth);
    QString variable(const QString &name, const QString &elementName, int depth, bool &known);

    void beginPage();
    void endPage(bool last);
    bool beforePrint(Band &band);
    bool printBand(Band &band);
    QList<Placed> layoutBand(Band &band, double &height);
    void place(const QList<Placed> &placed, double x, double y);
    void placeBandAt(Band &band, double y);
    bool runDataBand(Band &band, bool topLevel);
    QList<Band *> detailsOf(const Band &band);
    QString systemText(const Element &element);
    void callScript(const QString &procedure, const QString &senderName);
    // Throws when the run passed its time or memory, naming `where`.
    void checkLimits(const QString &where);
    // Between long stretches of one element's work: limits and the user's
    // cancel.
    void pulse();

    ReportModel m_run;
    const PrepareContext &m_context;
    QDateTime m_now;
    std::unique_ptr<Document> m_doc;
    Measurer m_measurer;
    RunGuard m_guard;
    QString m_under; // the element or band being laid out

    QSizeF m_pageSize;
    double m_left = 0, m_top = 0, m_bottom = 0; // printable area, mm from the page's corner
    double m_y = 0;                             // where the next band goes
    double m_footerHeight = 0;
    int m_page = 0; // 1-based number of the page being built, 0 before the first
    bool m_pageOpen = false;
    bool m_atPageTop = true;
    bool m_cancelled = false;
    QHash<QString, int> m_printed; // prints per band name
    QString m_firstMaster;
    int m_rows = 0;
    int m_totalRows = 0;
};

DataCursor *Run::cursor(const QString &name, const QString &user) const
{
    DataCursor *c = m_context.cursor ? m_context.cursor(name) : nullptr;
    if (!c)
        throw ReportError(
            QStringLiteral("%1: el conjunto de datos \"%2\" no está disponible en el informe")
                .arg(user, name));
    return c;
}

DataCursor *Run::cursorWith(const QString &name, const QString &field, const QString &user) const
{
    DataCursor *c = cursor(name, user);
    if (!c->hasField(field))
        throw ReportError(
            QStringLiteral("%1: el campo \"%2\" no existe en el conjunto de datos \"%3\"")
                .arg(user, field, name));
    return c;
}

QString Run::variable(const QString &name, const QString &elementName, int depth, bool &known)
{
    const Variable *declared = nullptr;
    for (const Variable &v : m_run.variables)
        if (v.name == name)
            declared = &v;
    QVariant slot;
    if (m_context.getValue)
        m_context.getValue(name, slot);
    known = declared || slot.isValid();
    if (slot.isValid())
        return valueText(slot);
    if (declared && !declared->expression.isEmpty() && depth < 8)
        return evaluateOne(declared->expression, elementName, depth + 1);
    return QString();
}

QString Run::evaluateOne(const QString &expression, const QString &elementName, int depth)
{
    const QString e = expression.trimmed();
    if (e == QLatin1String("PAGE#"))
        return QString::number(m_page);
    if (e == QLatin1String("TOTALPAGES#"))
        return cTotalPagesMark;
    if (e == QLatin1String("DATE"))
        return core::formatSettings().dateText(m_now.date());
    if (e == QLatin1String("TIME"))
        return core::formatSettings().timeText(m_now.time());
    if (e.startsWith(QLatin1String("COUNT(")) && e.endsWith(u')')) {
        const QString band = e.mid(6, e.size() - 7).section(u',', 0, 0).trimmed();
        if (!m_run.band(band))
            throw ReportError(
                QStringLiteral("%1: la banda \"%2\" de [%3] no existe").arg(elementName, band, e));
        return QString::number(m_printed.value(band));
    }
    // dataset."FIELD"
    const qsizetype dot = e.indexOf(QLatin1String(".\""));
    if (dot > 0 && e.endsWith(u'"')) {
        const QString dataSet = e.left(dot).trimmed();
        const QString field = e.mid(dot + 2, e.size() - dot - 3);
        return valueText(cursorWith(dataSet, field, elementName)->value(field));
    }
    bool known = false;
    const QString value = variable(e, elementName, depth, known);
    if (!known)
        throw ReportError(
            QStringLiteral("%1: la expresión [%2] no es un campo, una variable ni una función "
                           "conocida")
                .arg(elementName, e));
    return value;
}

QString Run::evaluate(const QString &text, const QString &elementName, int depth)
{
    if (!text.contains(u'['))
        return text;
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        // The closing bracket, skipping brackets inside quoted field names.
        qsizetype close = open + 1;
        bool quoted = false;
        while (close < text.size() && (quoted || text.at(close) != u']')) {
            if (text.at(close) == u'"')
                quoted = !quoted;
            ++close;
        }
        if (close >= text.size())
            throw ReportError(
                QStringLiteral("%1: falta el corchete de cierre en \"%2\"").arg(elementName, text));
        out += evaluateOne(text.mid(open + 1, close - open - 1), elementName, depth);
        i = close + 1;
    }
    return out;
}

QString Run::systemText(const Element &element)
{
    QString value;
    switch (element.system) {
    case SystemField::PageNumber:
        value = QString::number(m_page);
        break;
    case SystemField::PageCount:
        value = cTotalPagesMark;
        break;
    case SystemField::Date:
        value = core::formatSettings().dateText(m_now.date());
        break;
    case SystemField::Time:
        value = core::formatSettings().timeText(m_now.time());
        break;
    case SystemField::DateTime:
        value = db::valuetext::dateTime(m_now);
        break;
    case SystemField::ReportTitle:
        value = m_run.title;
        break;
    case SystemField::DetailCount:
        value = QString::number(m_printed.value(m_firstMaster));
        break;
    }
    return element.text + value;
}

void Run::checkLimits(const QString &where)
{
    const PrepareLimits &limits = m_guard.limits();
    if (m_guard.overMemory()) {
        throw ReportError(
            QStringLiteral("El informe necesitó más de %1 MB de memoria y se detuvo en «%2»; "
                           "revise el guion o los textos de ese elemento.")
                .arg(limits.memoryBytes / (1024 * 1024))
                .arg(where));
    }
    if (m_guard.late()) {
        throw ReportError(QStringLiteral("El informe tardó más de %1 segundos en prepararse y se "
                                         "detuvo en «%2».")
                              .arg(double(limits.time.count()) / 1000.0)
                              .arg(where));
    }
}

void Run::pulse()
{
    checkLimits(m_under);
    if (m_context.progress && !m_context.progress(PrepareProgress{m_page, m_rows, m_totalRows}))
        throw Cancelled();
}

void Run::callScript(const QString &procedure, const QString &senderName)
{
    try {
        m_context.script->call(procedure, senderName);
    } catch (const ReportError &) {
        // Interrupted for the run's limits: said as such.
        checkLimits(senderName);
        throw;
    }
    checkLimits(senderName);
}

QList<Placed> Run::layoutBand(Band &band, double &height)
{
    QList<Placed> placed;
    // Elements parked beyond the band's right edge are kept in the design but
    // never print.
    const double bandWidth = band.widthMm > 0 ? band.widthMm : m_run.page.printableWidthMm();
    for (Element &element : band.elements) {
        if (element.rectMm.left() >= bandWidth - 1e-6)
            continue;
        m_under = element.name;
        if (element.BeforePrint)
            element.BeforePrint(element);
        if (!element.scriptOnBeforePrint.isEmpty() && m_context.script)
            callScript(element.scriptOnBeforePrint, element.name);
        if (!element.visible)
            continue;
        Placed p;
        p.element = &element;
        p.rect = element.rectMm;
        switch (element.kind) {
        case ElementKind::Text:
            p.text = evaluate(element.text, element.name);
            break;
        case ElementKind::DataText: {
            // An unbound slot prints nothing; so does a dataset without a
            // current row (closed or empty), whatever fields it will have.
            if (element.dataSet.isEmpty())
                break;
            DataCursor *c = cursor(element.dataSet, element.name);
            if (c->isEmpty())
                break;
            if (!element.dataField.isEmpty())
                p.text = cursorWith(element.dataSet, element.dataField, element.name)
                             ->displayText(element.dataField);
            break;
        }
        case ElementKind::Label:
            p.text = element.text;
            break;
        case ElementKind::SystemData:
            p.text = systemText(element);
            break;
        case ElementKind::Picture: {
            QByteArray bytes = element.pictureData;
            if (!element.dataSet.isEmpty() && !element.dataField.isEmpty()) {
                DataCursor *c = cursor(element.dataSet, element.name);
                if (c->isEmpty())
                    break;
                bytes = cursorWith(element.dataSet, element.dataField, element.name)
                            ->value(element.dataField)
                            .toByteArray();
            }
            p.image = m_doc->imageIndex(bytes);
            break;
        }
        case ElementKind::Line:
        case ElementKind::Shape:
            break;
        }
        const bool isText =
            element.kind == ElementKind::Text || element.kind == ElementKind::DataText ||
            element.kind == ElementKind::Label || element.kind == ElementKind::SystemData;
        if (isText) {
            if (p.text.isEmpty() && !element.printIfEmpty)
                continue;
            p.font = m_doc->fontIndex(element.font);
            const double gap = element.kind == ElementKind::Text ? cTextGapX : 0;
            if (element.autoSize) {
                const double width = m_measurer.textWidth(p.text, element.font, p.font) + 2 * gap;
                if (element.alignment & Qt::AlignRight)
                    p.rect.setLeft(p.rect.right() - width);
                else if (element.alignment & Qt::AlignHCenter)
                    p.rect.setLeft(p.rect.center().x() - width / 2);
                p.rect.setWidth(width);
            }
            p.lines = m_measurer.measure(p.text, element.font, p.font,
                                         qMax(0.1, p.rect.width() - 2 * gap),
                                         element.wordWrap && !element.autoSize);
            p.textHeight = p.lines.height;
            if (element.stretch != StretchMode::None) {
                const double gapY = element.kind == ElementKind::Text ? cTextGapY : 0;
                p.rect.setHeight(qMax(p.rect.height(), p.textHeight + 2 * gapY));
            }
        }
        checkLimits(element.name);
        placed.append(std::move(p));
    }

    // Elements below a grown or moved one move down by as much when it reaches
    // them; top to bottom, so that a moved element pushes the next one in turn.
    QList<int> order(placed.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return placed.at(a).element->rectMm.top() < placed.at(b).element->rectMm.top();
    });
    for (int n = 0; n < order.size(); ++n) {
        Placed &p = placed[order.at(n)];
        if (!p.element->shiftWhenOverlapped)
            continue;
        const double top = p.element->rectMm.top();
        double shift = 0;
        for (int m = 0; m < n; ++m) {
            const Placed &above = placed.at(order.at(m));
            const QRectF design = above.element->rectMm;
            if (design.top() >= top)
                continue;
            const bool sideBySide = above.rect.right() <= p.rect.left() + 1e-6 ||
                                    above.rect.left() >= p.rect.right() - 1e-6;
            const double moved = above.rect.bottom() - design.bottom();
            if (!sideBySide && moved > 1e-9 && above.rect.bottom() > top + 1e-6)
                shift = qMax(shift, moved);
        }
        p.rect.translate(0, shift);
    }

    // A band that may stretch grows to hold its elements; others keep their height.
    height = band.heightMm;
    if (band.stretch)
        for (const Placed &p : placed)
            height = qMax(height, p.rect.bottom());
    for (Placed &p : placed)
        if (p.element->stretch == StretchMode::GrowToTallest)
            p.rect.setBottom(qMax(p.rect.bottom(), height));
    return placed;
}

void Run::place(const QList<Placed> &placed, double x, double y)
{
    PreparedPage &page = m_doc->lastPage();
    for (const Placed &p : placed) {
        const Element &e = *p.element;
        const QRectF r = p.rect.translated(x, y);
        switch (e.kind) {
        case ElementKind::Line: {
            Primitive line;
            line.kind = Primitive::Line;
            line.rectMm = r;
            line.color = e.penColor;
            line.penWidthMm = e.penWidthMm;
            line.element = e.name;
            page.primitives.append(std::move(line));
            continue;
        }
        case ElementKind::Shape: {
            Primitive s;
            s.element = e.name;
            s.color = e.penColor;
            s.penWidthMm = e.penWidthMm;
            if (e.shape == ShapeKind::Rectangle) {
                s.kind = Primitive::Rect;
                s.rectMm = r;
                s.fill = e.background;
            } else {
                s.kind = Primitive::Line;
                s.rectMm = e.shape == ShapeKind::HorizontalLine
                               ? QRectF(QPointF(r.left(), r.center().y()),
                                        QPointF(r.right(), r.center().y()))
                               : QRectF(QPointF(r.center().x(), r.top()),
                                        QPointF(r.center().x(), r.bottom()));
            }
            page.primitives.append(std::move(s));
            continue;
        }
        default:
            break;
        }
        if (e.background.isValid()) {
            Primitive back;
            back.kind = Primitive::Rect;
            back.rectMm = r;
            back.fill = e.background;
            back.element = e.name;
            page.primitives.append(std::move(back));
        }
        if (e.kind == ElementKind::Picture) {
            if (p.image >= 0) {
                QSizeF size = m_doc->imageSizeMm(p.image);
                if (e.stretchPicture || size.width() > r.width() || size.height() > r.height())
                    size.scale(r.size(), e.keepAspect || !e.stretchPicture ? Qt::KeepAspectRatio
                                                                           : Qt::IgnoreAspectRatio);
                QRectF target(r.topLeft(), size);
                if (e.center)
                    target.moveCenter(r.center());
                Primitive img;
                img.kind = Primitive::Image;
                img.rectMm = target;
                img.image = p.image;
                img.element = e.name;
                page.primitives.append(std::move(img));
            }
        } else {
            const double gapX = e.kind == ElementKind::Text ? cTextGapX : 0;
            const double gapY = e.kind == ElementKind::Text ? cTextGapY : 0;
            double top = r.top() + gapY;
            if (e.alignment & Qt::AlignVCenter)
                top = r.top() + (r.height() - p.textHeight) / 2;
            else if (e.alignment & Qt::AlignBottom)
                top = r.bottom() - gapY - p.textHeight;
            const int flags = int(e.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            for (const TextLine &line : p.lines.lines) {
                // What does not fit in a fixed element is cut, as on screen.
                if (line.text.isEmpty() || (top + line.top >= r.bottom() - 1e-6 && line.top > 0))
                    continue;
                Primitive t;
                t.kind = Primitive::Text;
                t.rectMm =
                    QRectF(r.left() + gapX, top + line.top, r.width() - 2 * gapX, line.height);
                t.text = line.text;
                t.font = p.font;
                t.color = e.font.color;
                t.flags = flags;
                t.element = e.name;
                page.primitives.append(std::move(t));
            }
        }
        if (e.frame.any()) {
            const auto side = [&](bool on, QPointF a, QPointF b) {
                if (!on)
                    return;
                Primitive l;
                l.kind = Primitive::Line;
                l.rectMm = QRectF(a, b);
                l.color = e.frame.color;
                l.penWidthMm = e.frame.widthMm;
                l.element = e.name;
                page.primitives.append(std::move(l));
            };
            side(e.frame.left, r.topLeft(), r.bottomLeft());
            side(e.frame.top, r.topLeft(), r.topRight());
            side(e.frame.right, r.topRight(), r.bottomRight());
            side(e.frame.bottom, r.bottomLeft(), r.bottomRight());
        }
    }
}

void Run::placeBandAt(Band &band, double y)
{
    double height = 0;
    QList<Placed> placed = layoutBand(band, height);
    place(placed, m_left, y);
}

void Run::beginPage()
{
    ++m_page;
    m_doc->addPage(m_pageSize);
    m_pageOpen = true;
    m_y = m_top;
    m_atPageTop = true;
    for (Band &band : m_run.bands)
        if (band.kind == BandKind::PageHeader && band.visible &&
            (m_page > 1 || m_run.page.headerOnFirstPage))
            printBand(band);
    if (m_page == 1)
        for (Band &band : m_run.bands)
            if (band.kind == BandKind::ReportTitle && band.visible)
                printBand(band);
    for (Band &band : m_run.bands)
        if (band.kind == BandKind::ColumnHeader && band.visible)
            printBand(band);
    m_atPageTop = true;
}

void Run::endPage(bool last)
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    if (last && !m_run.page.footerOnLastPage)
        return;
    double y = m_bottom - m_footerHeight;
    for (Band &band : m_run.bands)
        if (band.kind == BandKind::PageFooter && band.visible) {
            if (!beforePrint(band))
                continue;
            placeBandAt(band, y);
            y += band.heightMm;
            m_printed[band.name] += 1;
        }
}

// The band's handlers run; false when one of them suppressed this print.
bool Run::beforePrint(Band &band)
{
    m_under = band.name;
    bool print = band.visible;
    if (band.BeforePrint)
        band.BeforePrint(band, print);
    if (!band.scriptOnBeforePrint.isEmpty() && m_context.script)
        callScript(band.scriptOnBeforePrint, band.name);
    checkLimits(band.name);
    return print && band.visible;
}

bool Run::printBand(Band &band)
{
    if (!beforePrint(band))
        return false;
    const bool pageBand = band.kind == BandKind::PageHeader ||
                          band.kind == BandKind::ColumnHeader || band.kind == BandKind::ReportTitle;
    if (!m_pageOpen)
        beginPage();
    if (band.startNewPage && !m_atPageTop && !pageBand) {
        endPage(false);
        beginPage();
    }
    double height = 0;
    QList<Placed> placed = layoutBand(band, height);
    const double limit = m_bottom - m_footerHeight;
    if (!pageBand && !m_atPageTop && m_y + height > limit + 1e-6) {
        endPage(false);
        beginPage();
        // Page numbers and other texts of the band belong to the new page.
        placed = layoutBand(band, height);
    }
    place(placed, m_left, m_y);
    m_y += height;
    if (!pageBand)
        m_atPageTop = false;
    m_printed[band.name] += 1;
    if (band.AfterPrint)
        band.AfterPrint(band);
    return true;
}

QList<Band *> Run::detailsOf(const Band &band)
{
    QList<Band *> details;
    for (int i = 0; i < m_run.bands.size(); ++i) {
        Band &b = m_run.bands[i];
        if (b.kind != BandKind::DetailData && b.kind != BandKind::SubDetail)
            continue;
        QString master = b.masterBand;
        if (master.isEmpty()) // the nearest data band before it
            for (int j = i - 1; j >= 0; --j)
                if (m_run.bands.at(j).kind == BandKind::MasterData ||
                    m_run.bands.at(j).kind == BandKind::DetailData) {
                    master = m_run.bands.at(j).name;
                    break;
                }
        if (master == band.name)
            details << &b;
    }
    return details;
}

bool Run::runDataBand(Band &band, bool topLevel)
{
    if (band.dataSet.isEmpty())
        throw ReportError(
            QStringLiteral("La banda de datos \"%1\" no tiene conjunto de datos").arg(band.name));
    DataCursor *c = cursor(band.dataSet, band.name);
    c->open();
    const int keep = topLevel ? c->position() : -1;
    // The user's row is current again however the run ends (an error, a
    // cancel): the window behind the report shows what it showed.
    const auto restore = qScopeGuard([&] {
        if (keep <= 0)
            return;
        try {
            c->setPosition(keep);
        } catch (...) {
            // The run's own error (or none) is what the user is told.
        }
    });
    const QList<Band *> details = detailsOf(band);
    c->first();
    if (c->isEmpty()) {
        if (band.printIfEmpty)
            printBand(band);
        return true;
    }
    if (topLevel)
        m_totalRows = c->recordCount();
    while (!c->eof()) {
        bool detailRows = details.isEmpty();
        for (Band *d : details) {
            DataCursor *dc = cursor(d->dataSet, d->name);
            dc->open();
            detailRows = detailRows || !dc->isEmpty();
        }
        if (band.printIfDetailEmpty || detailRows) {
            printBand(band);
            for (Band *d : details)
                if (!runDataBand(*d, false))
                    return false;
        }
        if (topLevel) {
            ++m_rows;
            if (m_context.progress &&
                !m_context.progress(PrepareProgress{m_page, m_rows, m_totalRows})) {
                m_cancelled = true;
                return false;
            }
        }
        c->next();
    }
    return true;
}

std::unique_ptr<Document> Run::execute()
{
    m_pageSize = m_run.page.pageSizeMm();
    m_left = m_run.page.marginsMm.left();
    m_top = m_run.page.marginsMm.top();
    m_bottom = m_pageSize.height() - m_run.page.marginsMm.bottom();
    for (const Band &band : m_run.bands)
        if (band.kind == BandKind::PageFooter && band.visible)
            m_footerHeight += band.heightMm;
    if (m_bottom - m_top - m_footerHeight < 1)
        throw ReportError(QStringLiteral("La página del informe no deja espacio para sus bandas"));
    for (const Band &band : m_run.bands)
        if (band.kind == BandKind::MasterData && band.masterBand.isEmpty()) {
            m_firstMaster = band.name;
            break;
        }

    if (!m_run.printIfEmpty && !m_firstMaster.isEmpty()) {
        const Band *master = m_run.band(m_firstMaster);
        if (!master->dataSet.isEmpty()) {
            DataCursor *c = cursor(master->dataSet, master->name);
            c->open();
            if (c->isEmpty())
                return std::move(m_doc); // nothing to print: no pages
        }
    }

    m_measurer.setBounds(m_run.page.printableWidthMm(), m_bottom - m_top - m_footerHeight,
                         [this] { pulse(); });
    try {
        if (m_context.script) {
            m_context.script->setBudget([this] { return m_guard.bytesLeft(); });
            m_context.script->start(m_run);
            checkLimits(QStringLiteral("bloque principal"));
        }
        beginPage();
        for (Band &band : m_run.bands)
            if (band.kind == BandKind::MasterData && band.masterBand.isEmpty() && band.visible)
                if (!runDataBand(band, true))
                    return nullptr;
        for (Band &band : m_run.bands)
            if (band.kind == BandKind::Summary && band.visible)
                printBand(band);
        endPage(true);
    } catch (const Cancelled &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        // What the process could not have: the run ends, the program goes on.
        m_doc.reset();
        throw ReportError(QStringLiteral("No hubo memoria para preparar el informe; se detuvo en "
                                         "«%1».")
                              .arg(m_under));
    }

    const QString total = QString::number(m_doc->pageCount());
    for (int i = 0; i < m_doc->pageCount(); ++i)
        for (Primitive &p : m_doc->page(i).primitives)
            if (p.kind == Primitive::Text && p.text.contains(cTotalPagesMark))
                p.text.replace(cTotalPagesMark, total);
    return std::move(m_doc);
}

} // namespace

std::unique_ptr<Document> prepare(const ReportModel &model, const PrepareContext &context)
{
    Run run(model, context);
    return run.execute();
}

} // namespace platform::report
