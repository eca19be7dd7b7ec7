// The data path through SClientDataSet and the in-process application server,
// against the same work done with the sqlite3 C API on the same file:
//   opening 10,000 parameter rows vs. the same SELECT stepped through sqlite3;
//   1,000 posted new rows vs. 1,000 executions of a prepared INSERT.
// Every post and every INSERT commits on its own, as a user's post does.

#include "appserver/db/database.h"
#include "appserver/db/history.h"
#include "appserver/service/serversettings.h"
#include "bench/benchdatabase.h"
#include "bench/ratio.h"
#include "host/core/Usclientdataset.h"
#include "host/general/Ugnnorma.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Ten companies with 1,000 years each; setUp creates the ten companies to match.
constexpr int kRows = 10000;
constexpr int kPosts = 1000;
// Posted rows take years 5000 to 5999 and the seeded ones 1000 to 1999, so deletePosted can tell
// them apart by year alone.
constexpr int kFirstPostYear = 5000;
const QString kUser = QStringLiteral("BENCH");

// Columns a new parameter row gets, by the client or by the raw INSERT.
const char *const kInsertSql =
    "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, POR_EMPL, POR_CARG, "
    "COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, "
    "TOP_TIPO, COD_PREX, COD_TNNO, COD_PRIN, CAS_CONT) "
    "VALUES (?, ?, 'A', ?, ?, 10.5, 4.25, 1, 123456.78, 'E', 40, 31, 1.5, 2, 40, 24, 1, 4, 3, 1, "
    "0)";

// What all the benchmarks share: one database file, reached through `raw` by the sqlite3 API and
// through `connection` by the data sets. main closes both before the directory is removed.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
    // A throwaway database: a password of this run only.
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sqlite3 *raw = nullptr;
    std::unique_ptr<Usdcomconnection::SDCOMConnection> connection;
};
Fixture *g = nullptr;

// Ends the program on any result other than the three that mean success for the calls made here.
// It reads the message from g->raw, so the fixture has to exist first.
void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(g->raw));
        std::exit(1);
    }
}

// Binds the values of one new row (key company 1, year `year`) and runs it.
void insertRow(sqlite3_stmt *insert, int company, int year)
{
    // SQLITE_STATIC lets SQLite use the text without copying it, which holds because literals live
    // as long as the program.
    sqlite3_bind_text(insert, 1, "BENCH", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, "2025-01-02 08:00:00.000", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, company);
    sqlite3_bind_int(insert, 4, year);
    check(sqlite3_step(insert), "insert");
    // A statement that has been stepped must be reset before new values can be bound. The next
    // call would otherwise fail to bind its company and year.
    sqlite3_reset(insert);
}

// Restores the table to the seeded rows, so the next iteration can insert the same keys again.
void deletePosted()
{
    const QByteArray sql = QByteArrayLiteral("DELETE FROM NM_PARPU WHERE ANO_PROC >= ") +
                           QByteArray::number(kFirstPostYear);
    check(sqlite3_exec(g->raw, sql.constData(), nullptr, nullptr, nullptr), "delete");
}

void setUp()
{
    g = new Fixture;
    g->path = g->dir.filePath(QStringLiteral("bench.sqlite"));
    {
        // The block closes this connection before the raw one opens the file.
        appserver::Database db(appserver::DatabaseUrl::parse(g->path),
                               appserver::Database::OpenMode::Create);
        createBenchDatabase(db, kUser, g->password, 10);
    }
    check(sqlite3_open(g->path.toUtf8().constData(), &g->raw), "open");
    // The parameter tables' history triggers call the server's functions.
    appserver::History::registerSqliteFunctions(g->raw);
    // SQLite sets this per connection and ignores it inside a transaction, so it comes before
    // BEGIN. With it on, the raw inserts pay for the foreign key checks too.
    check(sqlite3_exec(g->raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), "pragma");
    // Seeding is one transaction; 10,000 separate commits would take far longer.
    check(sqlite3_exec(g->raw, "BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(g->raw, kInsertSql, -1, &insert, nullptr), "prepare");
    // Row 2345 becomes company 1 + 2 = 3 and year 1000 + 345 = 1345, so no company and year
    // repeat.
    for (int i = 0; i < kRows; ++i)
        insertRow(insert, 1 + i / 1000, 1000 + i % 1000);
    sqlite3_finalize(insert);
    check(sqlite3_exec(g->raw, "COMMIT", nullptr, nullptr, nullptr), "commit");

    // Protocol, file and account are passed through these globals, so they are set before the
    // connection opens.
    Ugnnorma::gStProtocolo = QStringLiteral("local");
    Ugnnorma::gStAliasCnx = g->path;
    Ugnnorma::gStParUsu = kUser;
    Ugnnorma::gStParPas = g->password;
    g->connection = std::make_unique<Usdcomconnection::SDCOMConnection>();
    // The identifiers come from default-built ServerSettings, so they follow any change of those
    // defaults.
    g->connection->ServerGUID = appserver::ServerSettings().serverGuid;
    g->connection->ServerName = appserver::ServerSettings().serverName;
    g->connection->open();
}

// Returns a configured data set that is still closed. It holds a plain pointer to the shared
// connection, so it has to be gone before main resets that connection.
std::unique_ptr<Usclientdataset::SClientDataSet> parameterRows(const QString &commandText)
{
    auto d = std::make_unique<Usclientdataset::SClientDataSet>();
    d->setObjectName(QStringLiteral("QryNmParpu"));
    d->setRemoteServer(g->connection.get());
    d->ProviderName = QStringLiteral("DtsPNmParpu");
    d->SMainTable = QStringLiteral("NM_PARPU");
    d->SAuditFields = true;
    d->setCommandText(commandText);
    return d;
}

void OpenClientDataSet(benchmark::State &state)
{
    auto d = parameterRows(QStringLiteral("SELECT * FROM NM_PARPU"));
    for (auto _ : state) {
        // Closing first makes every iteration a full open; the first one finds the set closed
        // already.
        d->close();
        d->open();
        if (d->recordCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void OpenSqlite(benchmark::State &state)
{
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(g->raw, "SELECT * FROM NM_PARPU", -1, &select, nullptr), "prepare");
    for (auto _ : state) {
        int rows = 0;
        qint64 sum = 0;
        // Every column of every row is read, since stepping alone would leave the values unfetched
        // and flatter the baseline.
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(select); c < n; ++c) {
                switch (sqlite3_column_type(select, c)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(select, c);
                    break;
                case SQLITE_FLOAT:
                    sum += qint64(sqlite3_column_double(select, c));
                    break;
                case SQLITE_TEXT:
                    // Adds the length and the first byte, so the text is really touched: "E" adds
                    // 1 + 69 = 70. Empty text is still zero-terminated, so reading its first byte
                    // is valid.
                    sum += sqlite3_column_bytes(select, c) + *sqlite3_column_text(select, c);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_reset(select);
        // Keeps the compiler from dropping the sum, and with it the column reads, as unused work.
        benchmark::DoNotOptimize(sum);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void PostClientDataSet(benchmark::State &state)
{
    auto d = parameterRows(QStringLiteral("SELECT * FROM NM_PARPU WHERE 1 = 0"));
    // The condition is never true, so this opens with the columns but no rows, ready for append.
    d->open();
    for (auto _ : state) {
        // The values are the ones written out in kInsertSql, so both sides store the same data.
        // The year moves from 5000 to 5999 to keep the key unique.
        for (int i = 0; i < kPosts; ++i) {
            d->append();
            d->fieldByName(QStringLiteral("COD_EMPR"))->setValue(1);
            d->fieldByName(QStringLiteral("ANO_PROC"))->setValue(kFirstPostYear + i);
            d->fieldByName(QStringLiteral("POR_EMPL"))->setValue(10.5);
            d->fieldByName(QStringLiteral("POR_CARG"))->setValue(4.25);
            d->fieldByName(QStringLiteral("COD_CONC"))->setValue(1);
            d->fieldByName(QStringLiteral("VAL_UTIL"))->setValue(123456.78);
            d->fieldByName(QStringLiteral("TIP_LIQU"))->setValue(QStringLiteral("E"));
            d->fieldByName(QStringLiteral("TOT_EMPL"))->setValue(40);
            d->fieldByName(QStringLiteral("TOT_CARG"))->setValue(31);
            d->fieldByName(QStringLiteral("COE_FICI"))->setValue(1.5);
            d->fieldByName(QStringLiteral("COD_COCA"))->setValue(2);
            d->fieldByName(QStringLiteral("NRO_HSEM"))->setValue(40);
            d->fieldByName(QStringLiteral("TOP_EMPL"))->setValue(24.0);
            d->fieldByName(QStringLiteral("TOP_TIPO"))->setValue(1);
            d->fieldByName(QStringLiteral("COD_PREX"))->setValue(4);
            d->fieldByName(QStringLiteral("COD_TNNO"))->setValue(3);
            d->fieldByName(QStringLiteral("COD_PRIN"))->setValue(1);
            d->fieldByName(QStringLiteral("CAS_CONT"))->setValue(0);
            d->post();
        }
        // Cleaning up is not timed. The rows are deleted behind the data set's back, so it is
        // closed and opened again to start the next iteration empty.
        state.PauseTiming();
        d->close();
        deletePosted();
        d->open();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}

void InsertSqlite(benchmark::State &state)
{
    sqlite3_stmt *insert = nullptr;
    // Prepared once outside the loop, so parsing the SQL is not part of the measured inserts. No
    // transaction is open, so each insert commits by itself.
    check(sqlite3_prepare_v2(g->raw, kInsertSql, -1, &insert, nullptr), "prepare");
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i)
            insertRow(insert, 1, kFirstPostYear + i);
        state.PauseTiming();
        deletePosted();
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    // Items are single rows, not batches of kPosts, as in PostClientDataSet.
    state.SetItemsProcessed(state.iterations() * kPosts);
}

} // namespace

BENCHMARK(OpenClientDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(PostClientDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertSqlite)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setUp();
    const int rc = vandra::bench::run(
        argc, argv, {{"OpenClientDataSet", "OpenSqlite"}, {"PostClientDataSet", "InsertSqlite"}});
    // The connection goes first, then the raw handle, and the fixture last, because deleting it
    // removes the directory holding the file. sqlite3_close refuses while statements remain, which
    // is why each user of a prepared statement finalizes it.
    g->connection.reset();
    sqlite3_close(g->raw);
    delete g;
    return rc;
}
