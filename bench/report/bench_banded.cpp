// Preparing 1,000 parameter rows, each settled per group with 5 associated
// companies: the banded report (RptNmParpu's QCKReporte) against the
// scripted report (the data module's frxRNmParpu) over the same datasets.
// Both walk QryNmParpu, whose every move re-queries the associated
// companies, so what differs is the engine's work on each report's layout.

#include "appserver/db/database.h"
#include "appserver/service/serversettings.h"
#include "bench/benchdatabase.h"
#include "bench/ratio.h"
#include "data/DNmParpu.h"
#include "host/general/Ugnnorma.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/report.h"
#include "platform/ui/app/application.h"
#include "reports/RNmParpu.h"
#include "tests/data/ventana.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Both timed functions work on state that setUp builds once: a temporary database reached through
// the in-process server, a data module whose datasets stay open, and the form holding the banded
// report. Only the preparation of a report is timed, not sign-on or the opening of the datasets.
// main needs the order setUp, run, tearDown, since the benchmarks reach their reports through
// global pointers.
constexpr int kRows = 1000;
constexpr int kAssociated = 5;
constexpr int kCompany = 1;
const QString kUser = QStringLiteral("BENCH");

struct Fixture
{
    QTemporaryDir dir;
    // A throwaway database: a password of this run only.
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<platform::ui::Application> app;
    TVentana *ventana = nullptr;
};
// Set before fillDatabase is called, because that function reads the password from it.
Fixture *g = nullptr;

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Company 1 with its names and 1,000 group rows; companies 2 to 6 are the
// associated companies of every row.
void fillDatabase(const QString &path)
{
    appserver::Database db(appserver::DatabaseUrl::parse(path),
                           appserver::Database::OpenMode::Create);
    createBenchDatabase(db, kUser, g->password, 1 + kAssociated,
                        QStringLiteral("Empresa asociada número %1"));
    // One transaction holds the names, the 1,000 rows and the 5,000 association rows, so SQLite
    // does not commit after each insert.
    appserver::Transaction transaction(db);
    insertBenchNames(db, kCompany);
    insertBenchParameterRows(db, kCompany, kRows, QStringLiteral("G"));
    for (int i = 0; i < kRows; ++i) {
        // With kAssociated = 5, `a` runs from 2 to 6, and the last value from 1000 (i = 0) to 1999
        // (i = 999), giving five rows per parameter row.
        for (int a = 2; a <= 1 + kAssociated; ++a)
            db.exec(QStringLiteral("INSERT INTO NM_DPAPU VALUES ('BENCH', '2025-01-02 "
                                   "08:00:00.000', 'A', ?, ?, ?)"),
                    {kCompany, a, 1000 + i});
    }
    transaction.commit();
}

// Prepares the whole report to count its pages, so a report that cannot be prepared ends the
// program before anything is timed.
int pages(platform::report::Report *report)
{
    if (!report->prepareReport(true) || !report->preparedDocument())
        fail("a report did not prepare");
    return report->preparedDocument()->pageCount();
}

void setUp()
{
    g = new Fixture;
    const QString path = g->dir.filePath(QStringLiteral("bench.sqlite"));
    fillDatabase(path);
    // The sign-on values must be those the database was just created with, and are set before any
    // dataset opens.
    Ugnnorma::gStProtocolo = QStringLiteral("local");
    Ugnnorma::gStAliasCnx = path;
    Ugnnorma::gStParUsu = kUser;
    Ugnnorma::gStParPas = g->password;
    Ugnnorma::gStCodiUsua = kUser;

    g->app = std::make_unique<platform::ui::Application>();
    g->app->Tag = kCompany;
    g->app->CreateForm(DNmParpu::DtmNmParpu);
    g->app->CreateForm(g->ventana);
    g->ventana->DCOMCnction->ServerGUID = appserver::ServerSettings().serverGuid;
    g->ventana->DCOMCnction->ServerName = appserver::ServerSettings().serverName;
    g->app->CreateForm(RNmParpu::RptNmParpu);
    DNmParpu::TDtmNmParpu &dm = *DNmParpu::DtmNmParpu;
    dm.QryNmConse->paramByName(QStringLiteral("codempr"))->setAsInteger(kCompany);
    dm.QryNmConse->open();
    dm.QryEmpresas->open();
    // The cast makes the parameter a 16-bit value, where kCompany alone would pass an int.
    dm.QryGnEmpre2->paramByName(QStringLiteral("PSM_COD_EMPR"))->setValue(qint16(kCompany));
    dm.QryGnEmpre2->open();
    dm.QryNmParpu->open();
    if (dm.QryNmParpu->recordCount() != kRows)
        fail("wrong row count");
    // Also prepares each report once outside the timing; C++ leaves open which of the two calls
    // runs first.
    std::printf("pages: banded %d, scripted %d\n", pages(RNmParpu::RptNmParpu->QCKReporte),
                pages(dm.frxRNmParpu));
}

void tearDown()
{
    // Forms go before the application object, and deleting the fixture last removes the temporary
    // directory with the database.
    platform::core::freeAndNil(RNmParpu::RptNmParpu);
    platform::core::freeAndNil(DNmParpu::DtmNmParpu);
    platform::core::freeAndNil(g->ventana);
    g->app.reset();
    delete g;
}

void Prepare(benchmark::State &state, platform::report::Report *report)
{
    for (auto _ : state)
        if (!report->prepareReport(true))
            state.SkipWithError("the preparation was refused");
    // Counts parameter rows, so the reported rate is rows per second, not reports.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void PrepareBanded(benchmark::State &state)
{
    Prepare(state, RNmParpu::RptNmParpu->QCKReporte);
}

void PrepareScripted(benchmark::State &state)
{
    Prepare(state, DNmParpu::DtmNmParpu->frxRNmParpu);
}

} // namespace

BENCHMARK(PrepareBanded)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(PrepareScripted)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; a value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUp();
    // The strings must equal the registered function names; 300 ms against 200 ms would print
    // 1.50, the banded report being slower.
    const int rc = vandra::bench::run(argc, argv, {{"PrepareBanded", "PrepareScripted"}});
    tearDown();
    return rc;
}
