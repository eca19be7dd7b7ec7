// The parameters report (its template from reports/) over 1,000 parameter
// rows with five associated companies each, prepared and written to PDF,
// against a bare QPdfWriter program drawing the same texts, lines and images
// at the same places. Also: what a 200-page prepared report adds to the peak
// memory of the process, and the time to paint one page at screen size (what
// a preview repaint costs).

#include "bench/ratio.h"
#include "bench/report/barepdf.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/prepare.h"
#include "platform/report/engine/script.h"
#include "platform/report/engine/template.h"
#include "platform/report/output/pdfexport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>

using namespace platform::report;

namespace {

// Rows of made-up data go through in-memory cursors into the report engine, and the prepared
// document then goes to the PDF writer, to a plain drawing baseline and to an image painter.
// Moving the main cursor refills the associated-company cursor, which ties the detail lines to the
// current row. The memory figure is taken first, then one shared document is prepared for the
// baseline and the painter, while the main benchmark prepares its own in each iteration.
constexpr int kRows = 1000;
// Detail rows per main row, so a full pass over the 1,000 rows fills 5,000 of them.
constexpr int kCompanies = 5;

// Rows in memory; `moved` runs after every move, as an AfterScroll would.
class Rows final : public DataCursor
{
public:
    Rows(QString name, QStringList fields) : m_name(std::move(name)), m_fields(std::move(fields))
    {
        // Maps each name to its column position, so the values in a row must follow the order of
        // the field list.
        for (int i = 0; i < m_fields.size(); ++i)
            m_index.insert(m_fields.at(i), i);
    }
    QList<QVariantList> rows;
    std::function<void()> moved;

    QString name() const override { return m_name; }
    void open() override {}
    void first() override
    {
        // The callback runs here even with no rows; `next` skips it once past the end, so the
        // detail rows of the last record stay in place.
        m_row = 0;
        if (moved)
            moved();
    }
    void next() override
    {
        ++m_row;
        if (moved && m_row < rows.size())
            moved();
    }
    bool eof() const override { return m_row >= rows.size(); }
    bool isEmpty() const override { return rows.isEmpty(); }
    int recordCount() const override { return int(rows.size()); }
    bool hasField(const QString &name) const override { return m_index.contains(name); }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(const QString &name) const override
    {
        // Past the end this gives a null value. `name` must be one that `hasField` accepts, since
        // the hash answers 0, the first column, for others.
        return m_row < rows.size() ? rows.at(m_row).at(m_index.value(name)) : QVariant();
    }
    QString displayText(const QString &name) const override { return valueText(value(name)); }

private:
    QString m_name;
    QStringList m_fields;
    QHash<QString, int> m_index;
    // Ranges from 0 to rows.size(), which is the end. Refilling `rows` leaves it alone: after five
    // detail rows it stays at 5, so `first` must run before the new ones can be read.
    int m_row = 0;
};

QByteArray logo()
{
    QImage image(300, 180, QImage::Format_RGB32);
    image.fill(QColor(20, 80, 160));
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(90, 30, 120, 120);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The callback set in the constructor holds `this`, so an instance must stay where it was built.
struct Data
{
    Rows parpu{QStringLiteral("QryNmParpu"),
               {"ANO_PROC", "VAL_UTIL", "POR_EMPL", "TOT_EMPL", "POR_CARG", "TOT_CARG", "COE_FICI",
                "COD_CONC", "DtfNmbCodConc", "NRO_HSEM", "COD_COCA", "DtfNmbCodCoca", "TIP_LIQU",
                "TOP_EMPL", "TOP_TIPO", "DtfNmbPrex", "DtfNmbTnno", "DtfNmbPrin"}};
    Rows dpapu{QStringLiteral("QryNmDpapu"), {"EMP_ASOC", "DtfNmbEmpresa"}};
    Rows empre{QStringLiteral("QryGnEmpre"),
               {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"}};
    ReportModel model;

    explicit Data(int rows)
    {
        // Eighteen values in the order of the field list above. Row 8, for example, has year 1008
        // and TOT_EMPL 120 + 8 % 7 = 121. TOP_EMPL is null in every third row, starting with the
        // first, so the report meets both filled and missing values.
        for (int i = 0; i < rows; ++i)
            parpu.rows.append({1000 + i, 185000.5 + i, 10.0, 120 + i % 7, 5.0, 96, 1.05, 9,
                               QStringLiteral("Utilidades empleado"), 40, 10,
                               QStringLiteral("Utilidades cargas"), QStringLiteral("G"),
                               i % 3 ? QVariant(2.5) : QVariant(), 1,
                               QStringLiteral("Excedente del tope de utilidades"),
                               QStringLiteral("Liquidación de utilidades"),
                               QStringLiteral("Empleados inactivos")});
        parpu.moved = [this] {
            // The associated companies of the current row, as the refresh
            // after each move gives them.
            dpapu.rows.clear();
            const int year = parpu.value(QStringLiteral("ANO_PROC")).toInt();
            for (int c = 1; c <= kCompanies; ++c)
                dpapu.rows.append(
                    {c + 1, QStringLiteral("Empresa asociada %1 de %2").arg(c).arg(year)});
        };
        // The tax number is written as a double because it does not fit in a 32-bit int.
        empre.rows.append({1, QStringLiteral("CA"), QStringLiteral("Comercial Andina S.A."), logo(),
                           1790012345001.0, 218});
        QFile file(QStringLiteral(VANDRA_SOURCE_DIR "/reports/frxRNmParpu.fr3"));
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        model = readTemplate(file);
    }

    // Builds a new script on each call, so no script state carries over between iterations. The
    // script is gone when this returns, while the document lives on with the caller.
    std::unique_ptr<Document> prepare()
    {
        const auto cursor = [this](const QString &name) -> DataCursor * {
            if (name == QLatin1String("QryNmParpu"))
                return &parpu;
            if (name == QLatin1String("QryNmDpapu"))
                return &dpapu;
            if (name == QLatin1String("QryGnEmpre"))
                return &empre;
            return nullptr;
        };
        // Other names leave `value` as the caller passed it.
        const auto getValue = [](const QString &name, QVariant &value) {
            if (name == QLatin1String("gStNomProg"))
                value = QStringLiteral("ZUdIzodi");
            if (name == QLatin1String("gStCodUsua"))
                value = QStringLiteral("DEMO");
        };
        ReportScript script(cursor,
                            {QStringLiteral("QryNmParpu"), QStringLiteral("QryNmDpapu"),
                             QStringLiteral("QryGnEmpre")},
                            getValue);
        PrepareContext context;
        context.cursor = cursor;
        context.getValue = getValue;
        context.script = &script;
        return platform::report::prepare(model, context);
    }
};

// Set in main before the benchmarks run, as these receive nothing but their state.
Data *g = nullptr;
std::unique_ptr<Document> gPrepared; // the baseline draws what this holds

PdfSettings settings()
{
    PdfSettings s;
    s.author = QStringLiteral("FastReport");
    s.subject = QStringLiteral("FastReport PDF export");
    return s;
}

void PrepareAndWritePdf(benchmark::State &state)
{
    // Data access, layout and PDF writing are all inside the timed loop; the output stays in
    // memory, so no disk time is counted.
    for (auto _ : state) {
        const auto doc = g->prepare();
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        writePdf(*doc, buffer, settings());
        benchmark::DoNotOptimize(pdf.size());
        state.counters["pages"] = doc->pageCount();
    }
}

void BareQPdfWriter(benchmark::State &state)
{
    // Only drawing is timed here, since the document was prepared beforehand.
    for (auto _ : state) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        writeBarePdf(*gPrepared, buffer);
        benchmark::DoNotOptimize(pdf.size());
    }
}

// One page painted at 100 % on a screen-sized image, as the preview does
// when it turns a page or zooms.
void PaintPageAtScreenSize(benchmark::State &state)
{
    const Document &doc = *gPrepared;
    // Pixels per millimetre at 96 dpi, about 3.78: a page 210 mm wide comes to 793.7 and is cut to
    // 793 pixels.
    const double k = 96 / 25.4;
    QImage image(QSize(int(doc.pageSizeMm(0).width() * k), int(doc.pageSizeMm(0).height() * k)),
                 QImage::Format_ARGB32_Premultiplied);
    int page = 0;
    for (auto _ : state) {
        // Clears the previous page, which would otherwise show through; the fill is part of the
        // measured time.
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.paintPage(page, painter, k);
        painter.end();
        // Cycles through the pages so that the figure is not that of a single one. The document
        // needs at least one page.
        page = (page + 1) % doc.pageCount();
    }
}

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    // A line such as "VmHWM:   20480 kB" loses its six-character label and the padding, and the
    // part before the space gives 20480. This peak never falls while the process runs.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// What a 200-page prepared report adds to the process's peak memory.
void measureMemory()
{
    Data small(1);
    small.prepare(); // fonts, script engine and template once, outside the figure
    int rows = 570;
    // Read after the warm-up, so the next two differences separate the rows from the prepared
    // document. Memory that fits under the earlier peak does not show.
    long before = peakKiB();
    Data data(rows);
    const long withData = peakKiB();
    auto doc = data.prepare();
    const long after = peakKiB();
    // The readings are in KiB, so a growth of 20480 prints as 20.0 MB. The sum starts from 0L to
    // stay a long, as %ld expects.
    std::printf(
        "memory: %d pages (%d rows) prepared: peak grew by %.1f MB (%ld primitives, %lld "
        "images); data in memory %.1f MB\n",
        doc->pageCount(), rows, (after - withData) / 1024.0,
        std::accumulate(doc->pages().begin(), doc->pages().end(), 0L,
                        [](long n, const PreparedPage &p) { return n + p.primitives.size(); }),
        qlonglong(doc->imageCount()), (withData - before) / 1024.0);
}

} // namespace

BENCHMARK(PrepareAndWritePdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BareQPdfWriter)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(PaintPageAtScreenSize)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must precede the application object, which picks its platform plugin when constructed. An
    // empty setting counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // Comes before the large data set, which would raise the peak and hide the growth being
    // measured.
    measureMemory();
    g = new Data(kRows);
    gPrepared = g->prepare();
    std::printf("report: %d rows x %d companies: %d pages\n", kRows, kCompanies,
                gPrepared->pageCount());
    // The strings repeat the benchmark function names, so a rename has to change both. Page
    // painting has no baseline to be paired with.
    const int rc = vandra::bench::run(argc, argv, {{"PrepareAndWritePdf", "BareQPdfWriter"}});
    // Released while the application object still exists; as a global it would otherwise outlive
    // it.
    gPrepared.reset();
    delete g;
    return rc;
}
