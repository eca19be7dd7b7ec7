// The window's print command as the user runs it: the module loaded as a host
// loads it, its window open and painted, over 1,000 parameter rows of the
// current company settled per group with 5 associated companies each, every
// row with a stamp of its own. The report is prepared from the window's own
// datasets and written to PDF, against a bare QPdfWriter program drawing the
// same texts, lines and images at the same places.

#include "appserver/db/database.h"
#include "bench/modulewindow.h"
#include "bench/ratio.h"
#include "bench/report/barepdf.h"
#include "host/general/Ugnlibre.h"
#include "platform/report/engine/report.h"
#include "platform/report/output/exportfilter.h"
#include "platform/ui/forms/form.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kRows = 1000;
constexpr int kAssociated = 5;
constexpr int kFirstAssociated = 101; // company codes the demo leaves free

using platform::report::Report;

struct Fixture
{
    std::optional<platform::ui::Application> app;
    std::optional<DemoDatabase> base;
    Modulo module;
    QWidget *window = nullptr;
    std::function<void()> print;                                // the window's print command
    std::shared_ptr<const platform::report::Document> document; // the last one printed
    qint64 bytes = 0;
};
Fixture *g = nullptr;

// The rows beside the demo's: years 5000 on in company 1, codes of the demo's
// names, each row stamped a minute apart and with values of its own, and its
// associated companies.
void addRows(const QString &alias)
{
    appserver::Database db(appserver::DatabaseUrl::parse(alias),
                           appserver::Database::OpenMode::Existing);
    appserver::Transaction transaction(db);
    for (int c = 0; c < kAssociated; ++c)
        db.exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
                               "VALUES (?, 'EA', ?, 1790012345001)"),
                {kFirstAssociated + c, QStringLiteral("Empresa asociada número %1").arg(c + 1)});
    const QDateTime start(QDate(2025, 1, 2), QTime(8, 0));
    for (int i = 0; i < kRows; ++i) {
        const int code = 1 + i % 5;
        const QString stamp =
            start.addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        db.exec(QStringLiteral(
                    "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, "
                    "POR_EMPL, POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, "
                    "COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, "
                    "COD_PRIN, CAS_CONT) VALUES (?, ?, 'A', 1, ?, ?, 5, ?, ?, 'G', ?, 31, 1.5, "
                    "?, 40, 24, 1, ?, ?, ?, 0)"),
                {QStringLiteral("U%1").arg(i % 37), stamp, 5000 + i, 10 + i % 7, code, 1000.25 + i,
                 40 + i % 11, code, code, code, code});
        for (int c = 0; c < kAssociated; ++c)
            db.exec(QStringLiteral("INSERT INTO NM_DPAPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                                   "EMP_ASOC, ANO_PROC) VALUES ('BENCH', ?, 'A', 1, ?, ?)"),
                    {stamp, kFirstAssociated + c, 5000 + i});
    }
    transaction.commit();
}

// The preview, as --pdf has it: the prepared report written through the PDF
// export, here into memory.
void writePdf(Report &report)
{
    g->document = report.preparedDocument();
    for (platform::report::ExportFilter *filter : platform::report::ExportFilter::registered()) {
        if (filter->fileSuffix() == QLatin1String("pdf") && g->document) {
            QByteArray pdf;
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            filter->write(*g->document, buffer);
            g->bytes = pdf.size();
            return;
        }
    }
    fail(QStringLiteral("no PDF export"));
}

void setUp()
{
    g = new Fixture;
    g->app.emplace();
    g->app->CreateForm(Ugnlibre::DtmGnLibre); // as the host does before any module
    g->base.emplace();
    addRows(g->base->alias());
    QString error;
    if (!g->module.abrir(DORARUZO_MODULE_PATH, &error))
        fail(error);
    if (loadModule(g->module, *g->base) == 0)
        fail(QStringLiteral("the module did not load"));
    g->window = moduleWindow();
    if (!g->window)
        fail(QStringLiteral("the module shows no window"));
    g->window->show();
    for (int i = 0;
         i < 100 && !(g->window->windowHandle() && g->window->windowHandle()->isExposed()); ++i)
        QApplication::processEvents();
    QApplication::processEvents();
    auto *form = qobject_cast<platform::ui::Form *>(g->window);
    g->print = form ? form->command(platform::ui::Form::CommandRole::Print) : nullptr;
    if (!g->print)
        fail(QStringLiteral("the window has no print command"));
    Report::Windows windows; // nobody watches a progress window here
    windows.preview = writePdf;
    Report::setWindows(windows);
    g->print();
    if (!g->document)
        fail(QStringLiteral("the print command wrote nothing"));
    std::printf("print: %d rows x %d companies: %d pages, %lld bytes of PDF\n", kRows, kAssociated,
                g->document->pageCount(), qlonglong(g->bytes));
}

void PrintWithTheWindowOpen(benchmark::State &state)
{
    for (auto _ : state) {
        g->print();
        QApplication::processEvents(); // what the window repaints afterwards
    }
}

void BareQPdfWriter(benchmark::State &state)
{
    const auto document = g->document;
    for (auto _ : state) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        writeBarePdf(*document, buffer);
        benchmark::DoNotOptimize(pdf.size());
    }
}

} // namespace

BENCHMARK(PrintWithTheWindowOpen)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BareQPdfWriter)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUp();
    const int rc = vandra::bench::run(argc, argv, {{"PrintWithTheWindowOpen", "BareQPdfWriter"}});
    g->document.reset();
    Report::setWindows(Report::Windows());
    g->module.VOpUnLoadDll();
    platform::core::freeAndNil(Ugnlibre::DtmGnLibre);
    g->app.reset();
    g->base.reset();
    delete g;
    return rc;
}
