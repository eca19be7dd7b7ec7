// Opening 1,000 parameter rows whose five codes are all set: through the data
// module's QryNmParpu, whose calculated names cost three one-row server
// queries per row computed (the concepts come from the concept list in
// memory), against the join statement that returns the same rows with the
// same names in one query:
//   the open alone;
//   the open and the names of a first screen of rows, as a grid shows them;
//   the open and every row's names, as a report reads them, against the
//   3,000 one-row SELECTs those names cost prepared once in the sqlite3 C API.

#include "appserver/db/database.h"
#include "appserver/service/serversettings.h"
#include "bench/benchdatabase.h"
#include "bench/ratio.h"
#include "data/DNmParpu.h"
#include "host/general/Ugnnorma.h"
#include "platform/db/rowcursor.h"
#include "platform/ui/app/application.h"
#include "tests/data/ventana.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kRows = 1000;
constexpr int kCompany = 1;
constexpr int kFirstScreen = 25; // rows a maximised grid shows
const char *const kNameFields[] = {"DtfNmbCodConc", "DtfNmbCodCoca", "DtfNmbPrex", "DtfNmbTnno",
                                   "DtfNmbPrin"};
const QString kUser = QStringLiteral("BENCH");

struct Fixture
{
    QTemporaryDir dir;
    // A throwaway database: a password of this run only.
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<platform::ui::Application> app;
    TVentana *ventana = nullptr;
    std::unique_ptr<Usclientdataset::SClientDataSet> join;
    QString path;
};
Fixture *g = nullptr;

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// One company with ten names of each kind and 1,000 parameter rows whose
// codes all find a name.
void fillDatabase(const QString &path)
{
    appserver::Database db(appserver::DatabaseUrl::parse(path),
                           appserver::Database::OpenMode::Create);
    createBenchDatabase(db, kUser, g->password, kCompany);
    appserver::Transaction transaction(db);
    insertBenchNames(db, kCompany);
    insertBenchParameterRows(db, kCompany, kRows, QStringLiteral("E"));
    transaction.commit();
}

void setUp()
{
    g = new Fixture;
    const QString path = g->dir.filePath(QStringLiteral("bench.sqlite"));
    g->path = path;
    fillDatabase(path);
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
    DNmParpu::TDtmNmParpu &dm = *DNmParpu::DtmNmParpu;
    dm.QryNmConse->paramByName(QStringLiteral("codempr"))->setAsInteger(kCompany);
    dm.QryNmConse->open();

    g->join = std::make_unique<Usclientdataset::SClientDataSet>();
    g->join->setRemoteServer(g->ventana->DCOMCnction);
    g->join->ProviderName = QStringLiteral("DtsPNmParpu");
    g->join->setCommandText(QString::fromUtf16(DNmParpu::cSqlReportes));

    // Both ways give the same names.
    dm.QryNmParpu->open();
    g->join->open();
    if (dm.QryNmParpu->recordCount() != kRows || g->join->recordCount() != kRows)
        fail("wrong row count");
    dm.QryNmParpu->last();
    if (!g->join->locate(QStringLiteral("COD_EMPR;ANO_PROC"),
                         QVariantList{kCompany, dm.QryNmParpuANO_PROC->value()}))
        fail("the join statement lacks a row");
    for (const char *name :
         {"DtfNmbCodConc", "DtfNmbCodCoca", "DtfNmbPrex", "DtfNmbTnno", "DtfNmbPrin"}) {
        const QVariant calculated = dm.QryNmParpu->fieldByName(QString::fromLatin1(name))->value();
        if (calculated.isNull() ||
            calculated != g->join->fieldByName(QString::fromLatin1(name))->value())
            fail("the two ways give different names");
    }
    dm.QryNmParpu->close();
    g->join->close();
}

void tearDown()
{
    g->join.reset();
    platform::core::freeAndNil(DNmParpu::DtmNmParpu);
    platform::core::freeAndNil(g->ventana);
    g->app.reset();
    delete g;
}

// Opens `d` again in every iteration.
void Reopen(benchmark::State &state, Usclientdataset::SClientDataSet *d)
{
    for (auto _ : state) {
        d->close();
        d->open();
        if (d->recordCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    d->close();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void OpenWithNameQueries(benchmark::State &state)
{
    Reopen(state, DNmParpu::DtmNmParpu->QryNmParpu);
}

void OpenJoinStatement(benchmark::State &state)
{
    Reopen(state, g->join.get());
}

// Opens `d` and reads the five names of its first `rows` rows, as a grid
// painting them or a report printing them does (without moving the cursor).
void OpenAndReadNames(benchmark::State &state, Usclientdataset::SClientDataSet *d, int rows)
{
    for (auto _ : state) {
        d->close();
        d->open();
        // After the open: the join statement's fields are made by it.
        QList<const platform::db::Field *> names;
        for (const char *name : kNameFields)
            names.append(d->fieldByName(QString::fromLatin1(name)));
        const platform::db::RowCursor cursor(d);
        qsizetype characters = 0;
        for (int row = 0; row < rows && row < cursor.rowCount(); ++row) {
            for (const platform::db::Field *field : names)
                characters += cursor.value(row, field).toString().size();
        }
        if (characters == 0)
            state.SkipWithError("no names read");
        benchmark::DoNotOptimize(characters);
    }
    d->close();
    state.SetItemsProcessed(state.iterations() * rows);
}

void FirstScreenWithNameQueries(benchmark::State &state)
{
    OpenAndReadNames(state, DNmParpu::DtmNmParpu->QryNmParpu, kFirstScreen);
}

void FirstScreenJoinStatement(benchmark::State &state)
{
    OpenAndReadNames(state, g->join.get(), kFirstScreen);
}

void EveryNameWithNameQueries(benchmark::State &state)
{
    OpenAndReadNames(state, DNmParpu::DtmNmParpu->QryNmParpu, kRows);
}

// The three one-row SELECTs of every row, each statement prepared once and
// its name column read: what the names of 1,000 rows cost at the least.
void PreparedNameSelects(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(g->path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        fail("open");
    const char *const statements[] = {
        "SELECT cod_prov, ind_prov, tip_prov, nom_prov FROM nm_bepro WHERE cod_empr = ? AND "
        "cod_prov = ?",
        "SELECT nom_tnom FROM nm_tnomi WHERE cod_empr = ? AND cod_tnom = ?",
        "SELECT nom_prot FROM nm_tprot WHERE cod_empr = ? AND cod_prot = ?"};
    const int nameColumn[] = {3, 0, 0};
    sqlite3_stmt *select[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_prepare_v2(db, statements[i], -1, &select[i], nullptr) != SQLITE_OK)
            fail("prepare");
    }
    for (auto _ : state) {
        qint64 characters = 0;
        for (int row = 0; row < kRows; ++row) {
            const int code = 1 + row % 10;
            for (int i = 0; i < 3; ++i) {
                sqlite3_bind_int(select[i], 1, kCompany);
                sqlite3_bind_int(select[i], 2, code);
                if (sqlite3_step(select[i]) == SQLITE_ROW)
                    characters += sqlite3_column_bytes(select[i], nameColumn[i]) +
                                  *sqlite3_column_text(select[i], nameColumn[i]);
                sqlite3_reset(select[i]);
            }
        }
        if (characters == 0)
            state.SkipWithError("no names read");
        benchmark::DoNotOptimize(characters);
    }
    for (sqlite3_stmt *statement : select)
        sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(OpenWithNameQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJoinStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstScreenWithNameQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstScreenJoinStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryNameWithNameQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(PreparedNameSelects)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setUp();
    const int rc = vandra::bench::run(argc, argv,
                                      {{"OpenWithNameQueries", "OpenJoinStatement"},
                                       {"FirstScreenWithNameQueries", "FirstScreenJoinStatement"},
                                       {"EveryNameWithNameQueries", "PreparedNameSelects"}});
    tearDown();
    return rc;
}
