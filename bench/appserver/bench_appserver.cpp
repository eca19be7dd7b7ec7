// The application server's transports and its PostgreSQL throughput:
//   the same opens (1,000 parameter rows) and posts (one changed row) through
//   HTTP on loopback vs. in process, on one SQLite file;
//   the same posts with the change history vs. without it, in process on
//   SQLite, over HTTP on PostgreSQL, and for 32 clients at once there;
//   32 clients at once (32 users), each reading its row and changing it,
//   through the app server over HTTP on PostgreSQL vs. 32 libpq connections
//   issuing the same SELECT and UPDATE directly (needs VANDRA_TEST_PG;
//   skipped without it).

#include "appserver/auth/accounts.h"
#include "appserver/db/database.h"
#include "appserver/db/history.h"
#include "appserver/db/schema.h"
#include "appserver/service/requesthandler.h"
#include "bench/ratio.h"
#include "bench/servedhttp.h"
#include "platform/remote/client.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/remoteerror.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform::remote;

namespace {

constexpr int kOpenRows = 1000;
constexpr int kThreads = 32;
// Rows for the simultaneous clients start here, clear of years 1 to 1000 that the open benchmark
// counts.
constexpr int kFirstThreadYear = 6000;
const QString kUser = QStringLiteral("BENCH");

// The account of client `n`: each of the clients at once is a user of its
// own, as 32 people at work would be (the server lets one account run only
// a few statements at a time).
QString user(int n)
{
    // Client 0 is plain BENCH, the account the single-client benchmarks use; client 5 is BENCH5.
    return n == 0 ? kUser : kUser + QString::number(n);
}

// Company and year together pick one row; the year is bound by the Param that year() builds.
const char *const kRowSql = "SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = :P_ANO_PROC";

// One database with an account and the rows the benchmarks read and change.
struct Database
{
    QString url;
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString schema; // PostgreSQL: the schema of this run
    std::unique_ptr<Served> served;

    // Fills an empty database. `rows` beyond kOpenRows become the rows of the simultaneous
    // clients, and `users` accounts are added, all with the same password.
    void create(int rows, int users = 1)
    {
        appserver::Database db(appserver::DatabaseUrl::parse(url),
                               appserver::Database::OpenMode::Create);
        appserver::Schema::migrate(db);
        appserver::Schema::grantClientReads(db);
        // The company, rows and accounts go in as one commit, since committing each of a thousand
        // rows would make the set-up slow.
        appserver::Transaction transaction(db);
        // The company the rows and the account belong to.
        db.exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
                               "VALUES (1, 'BENCH', 'Empresa de pruebas', 1790000000001)"));
        // The first 1,000 rows take years 1 to 1000 and the rest count on from kFirstThreadYear:
        // row 1001 gets 6000 + 1001 - 1000 - 1 = 6000, and row 1032 gets 6031.
        for (int year = 1; year <= rows; ++year) {
            db.exec(QStringLiteral("INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                                   "ANO_PROC, POR_EMPL, POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, "
                                   "TOT_EMPL, TOT_CARG) VALUES ('INIT', "
                                   "'2025-01-02 08:00:00.000', 'A', 1, ?, 10.5, 4.25, 1, "
                                   "123456.78, 'E', 40, 31)"),
                    {year <= kOpenRows ? year : kFirstThreadYear + year - kOpenRows - 1});
        }
        appserver::Accounts accounts(db);
        for (int n = 0; n < users; ++n) {
            accounts.add(user(n), QStringLiteral("Pruebas de rendimiento"), QStringLiteral("U"),
                         password, appserver::HashCost::Minimal);
            accounts.grantCompany(user(n), 1);
        }
        transaction.commit();
    }

    // Returns a client that is already signed on as user(n), so sign-on stays outside the timed
    // loops.
    std::unique_ptr<Client> client(std::shared_ptr<Transport> transport, int n = 0) const
    {
        auto c = std::make_unique<Client>(std::move(transport));
        // Sign-ons are queued in a short line of their own: clients that
        // start together try again, as a user would.
        for (int attempt = 0;; ++attempt) {
            try {
                c->login(QStringLiteral("bench"), user(n), password);
                return c;
            } catch (const RemoteError &) {
                // Attempts 0 to 50 make 51 tries with 50 pauses of 20 ms, so a lasting failure
                // surfaces after a little over a second. Every RemoteError is retried, a refused
                // password included.
                if (attempt == 50)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
};

// The time of each read-and-change pair of the last run of a PostgreSQL
// benchmark, all threads together, for its median and 99th percentile.
struct Latencies
{
    std::mutex mutex;
    std::vector<double> micros;

    // Thread 0 before the run's loop: the other threads of an earlier run
    // are done by then.
    void begin(const benchmark::State &state)
    {
        if (state.thread_index() == 0) {
            std::lock_guard lock(mutex);
            micros.clear();
        }
    }
    // Called once by each thread after its loop, so waiting for the lock is not part of any
    // measured pair.
    void add(const std::vector<double> &mine)
    {
        std::lock_guard lock(mutex);
        micros.insert(micros.end(), mine.begin(), mine.end());
    }
    // The `percent`th percentile.
    double at(int percent)
    {
        std::lock_guard lock(mutex);
        // Zero means that nothing was recorded; main relies on it to leave out the report.
        if (micros.empty())
            return 0;
        std::sort(micros.begin(), micros.end());
        // Nearest position in the sorted times, without interpolation: of 200 samples, percent 99
        // gives index 198 and percent 50 gives index 100. The min keeps percent 100 on the last
        // element, index 199 rather than 200.
        return micros[std::min(micros.size() - 1, micros.size() * size_t(percent) / 100)];
    }
};
Latencies g_appServerTimes;
Latencies g_libpqTimes;

using Clock = std::chrono::steady_clock;

// Steady time is used, as a change of the system clock would distort the differences.
double microsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Made by setUp once the QCoreApplication exists and deleted by tearDown before it goes.
// g_postgres stays null when VANDRA_TEST_PG is empty, and the PostgreSQL benchmarks test for that.
QTemporaryDir *g_dir = nullptr;
Database *g_sqlite = nullptr;
Database *g_postgres = nullptr;

Param year(int value)
{
    return Param{QStringLiteral("P_ANO_PROC"), FieldType::SmallInt, ParamDirection::Input, value};
}

// Builds an update from the first row of `packet`, which must not be empty. The original values
// travel with the new ones, and only VAL_UTIL differs between them.
RowChange changed(const DataPacket &packet, double value)
{
    RowChange change;
    change.kind = ChangeKind::Update;
    change.fields = packet.fields;
    change.original = packet.rows.at(0);
    change.current = change.original;
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        // PostgreSQL folds unquoted names to lower case while SQLite keeps them as declared, so
        // the column is looked up without regard to case.
        if (packet.fields[i].name.compare(QLatin1String("VAL_UTIL"), Qt::CaseInsensitive) == 0)
            change.current[i] = value;
    }
    return change;
}

// Opens the same SQLite file that the HTTP server serves, so that the two ways differ in transport
// and not in data.
std::shared_ptr<Transport> inProcess()
{
    appserver::ServerSettings settings;
    settings.database = g_sqlite->url;
    return appserver::makeLocalTransport(settings);
}

// Times a whole fetch, and the count check keeps a short or failed result from passing as a fast
// one. Items are rows, so the reported rate is rows per second.
void open(benchmark::State &state, Client &client)
{
    const QString sql =
        QStringLiteral("SELECT * FROM NM_PARPU WHERE ANO_PROC <= %1").arg(kOpenRows);
    for (auto _ : state) {
        const DataPacket rows = client.fetch(QStringLiteral("DtsPNmParpu"), sql);
        if (rows.rows.size() != kOpenRows)
            state.SkipWithError("wrong number of rows");
    }
    state.SetItemsProcessed(state.iterations() * kOpenRows);
}

// Shared by the SQLite and PostgreSQL posts. The row is read once before timing starts, and the
// loop measures only apply.
void post(benchmark::State &state, Client &client)
{
    DataPacket row =
        client.fetch(QStringLiteral("DtsPNmParpu"), QString::fromLatin1(kRowSql), {year(1)});
    double value = 0;
    for (auto _ : state) {
        // The row that apply returns becomes the original of the next change, so each update
        // starts from what is now stored. The rising value makes every post a real change: 1, 2, 3
        // and so on.
        row = client.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"), true,
                           changed(row, ++value));
    }
}

void OpenInProcess(benchmark::State &state)
{
    auto client = g_sqlite->client(inProcess());
    open(state, *client);
}

void OpenHttp(benchmark::State &state)
{
    auto client = g_sqlite->client(
        std::make_shared<HttpTransport>(g_sqlite->served->server->address(), false));
    open(state, *client);
}

void PostInProcess(benchmark::State &state)
{
    auto client = g_sqlite->client(inProcess());
    post(state, *client);
}

void PostHttp(benchmark::State &state)
{
    auto client = g_sqlite->client(
        std::make_shared<HttpTransport>(g_sqlite->served->server->address(), false));
    post(state, *client);
}

// The same work with the server writing no history, the baseline of its cost.
template <void (*Run)(benchmark::State &)> void withoutHistory(benchmark::State &state)
{
    // The switch is static and so shared by all threads; only thread 0 touches it. The library
    // holds the threads at the start and the end of the timed loop until all have arrived, so the
    // switch is off before the first iteration and comes back on after the last.
    if (state.thread_index() == 0)
        appserver::History::setWritten(false);
    Run(state);
    if (state.thread_index() == 0)
        appserver::History::setWritten(true);
}

void PostInProcessWithoutHistory(benchmark::State &state)
{
    withoutHistory<PostInProcess>(state);
}

void PostPostgres(benchmark::State &state)
{
    if (!g_postgres) {
        // After SkipWithError the loop below runs no iterations; it is there so that the run still
        // passes through the library's start and finish.
        state.SkipWithError("VANDRA_TEST_PG is not set");
        for (auto _ : state) {
        }
        return;
    }
    auto client = g_postgres->client(
        std::make_shared<HttpTransport>(g_postgres->served->server->address(), false));
    post(state, *client);
}

void PostPostgresWithoutHistory(benchmark::State &state)
{
    withoutHistory<PostPostgres>(state);
}

// Each thread reads its own row and changes it, so that no change conflicts.
void AppServerPostgres(benchmark::State &state)
{
    if (!g_postgres) {
        state.SkipWithError("VANDRA_TEST_PG is not set");
        for (auto _ : state) {
        }
        return;
    }
    auto client = g_postgres->client(
        std::make_shared<HttpTransport>(g_postgres->served->server->address(), false),
        state.thread_index());
    // Thread 0 has year 6000 and thread 31 has 6031. setUp creates exactly kThreads such rows, so
    // raising the thread count alone would leave threads without a row.
    const int mine = kFirstThreadYear + state.thread_index();
    double value = 0;
    std::vector<double> times;
    g_appServerTimes.begin(state);
    for (auto _ : state) {
        // One sample covers both the read and the change. Unlike post, the row is fetched anew
        // each time, to match the SELECT and UPDATE of LibpqPostgres.
        const Clock::time_point start = Clock::now();
        const DataPacket row = client->fetch(QStringLiteral("DtsPNmParpu"),
                                             QString::fromLatin1(kRowSql), {year(mine)});
        client->apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"), true,
                      changed(row, ++value));
        // The elapsed time is taken before push_back runs, so growth of the vector does not count
        // in the sample.
        times.push_back(microsSince(start));
    }
    g_appServerTimes.add(times);
    state.SetItemsProcessed(state.iterations());
}

void AppServerPostgresWithoutHistory(benchmark::State &state)
{
    withoutHistory<AppServerPostgres>(state);
}

void LibpqPostgres(benchmark::State &state)
{
    if (!g_postgres) {
        state.SkipWithError("VANDRA_TEST_PG is not set");
        for (auto _ : state) {
        }
        return;
    }
    // Each thread has its own connection, since libpq does not allow two threads to use one at the
    // same time. The URL carries the search path, so the bare table name finds this run's schema.
    PGconn *conn =
        PQconnectdb(appserver::DatabaseUrl::parse(g_postgres->url).connectInfo().constData());
    const QByteArray mine = QByteArray::number(kFirstThreadYear + state.thread_index());
    double value = 0;
    std::vector<double> times;
    g_libpqTimes.begin(state);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Parameters are passed as text and the server infers their types. The array only points
        // into `mine`, which must live until the call returns.
        const char *select[] = {mine.constData()};
        PGresult *r =
            PQexecParams(conn, "SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = $1", 1,
                         nullptr, select, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            state.SkipWithError(PQerrorMessage(conn));
        // A result has to be cleared even when the statement failed, or its memory leaks.
        PQclear(r);
        const QByteArray v = QByteArray::number(++value);
        // The order follows the placeholders: $1 is the value and $2 the year.
        const char *update[] = {v.constData(), mine.constData()};
        // No transaction is open, so the UPDATE commits on its own. It also writes the three ACT_
        // columns, so that the direct path changes more than the one value.
        r = PQexecParams(conn,
                         "UPDATE NM_PARPU SET VAL_UTIL = $1, ACT_USUA = 'BENCH', ACT_HORA = "
                         "localtimestamp, ACT_ESTA = 'M' WHERE COD_EMPR = 1 AND ANO_PROC = $2",
                         2, nullptr, update, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            state.SkipWithError(PQerrorMessage(conn));
        PQclear(r);
        times.push_back(microsSince(start));
    }
    g_libpqTimes.add(times);
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations());
}

// Each database is created and filled before its server starts, so the servers find the tables,
// accounts and rows in place.
void setUp()
{
    g_dir = new QTemporaryDir;
    g_sqlite = new Database;
    g_sqlite->url = g_dir->filePath(QStringLiteral("bench.sqlite"));
    g_sqlite->create(kOpenRows);
    g_sqlite->served = std::make_unique<Served>(g_sqlite->url, 1);

    const QString base = qEnvironmentVariable("VANDRA_TEST_PG");
    if (base.isEmpty()) {
        std::printf("VANDRA_TEST_PG is not set: the PostgreSQL benchmarks are skipped.\n");
        return;
    }
    g_postgres = new Database;
    // Eight zero-padded hex digits: 255 would give bench_000000ff. Lower-case letters, digits and
    // an underscore need no quoting in the SQL, and a random name keeps runs on one server apart.
    g_postgres->schema = QStringLiteral("bench_%1")
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    {
        // This connection uses the plain URL, because the schema has to exist before the URL that
        // points to it is used. The block closes it again.
        appserver::Database admin(appserver::DatabaseUrl::parse(base),
                                  appserver::Database::OpenMode::Existing);
        admin.exec(QStringLiteral("CREATE SCHEMA %1").arg(g_postgres->schema));
    }
    // Joins with & when the URL already has a query and with ? when it has none. The escapes stand
    // for a space and an equals sign, giving "-c search_path=bench_...", which applies to every
    // connection made from this URL.
    g_postgres->url = base +
                      (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                      QStringLiteral("options=-c%20search_path%3D") + g_postgres->schema;
    g_postgres->create(kOpenRows + kThreads, kThreads);
    g_postgres->served = std::make_unique<Served>(g_postgres->url, kThreads);
}

void tearDown()
{
    // The database object and its server go before g_dir, whose destructor removes the directory
    // with the SQLite file.
    delete g_sqlite;
    if (g_postgres) {
        // The server lets go of its connections before the schema is dropped, as a lock still held
        // by one of them could block the DROP. The Database object itself stays until its schema
        // name has been used.
        g_postgres->served.reset();
        appserver::Database admin(
            appserver::DatabaseUrl::parse(qEnvironmentVariable("VANDRA_TEST_PG")),
            appserver::Database::OpenMode::Existing);
        admin.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(g_postgres->schema));
        delete g_postgres;
    }
    delete g_dir;
}

} // namespace

BENCHMARK(OpenInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenHttp)->Unit(benchmark::kMillisecond);
BENCHMARK(PostInProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostHttp)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostInProcessWithoutHistory)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostPostgres)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostPostgresWithoutHistory)->Unit(benchmark::kMicrosecond);
// Wall time is what counts here: the threads spend much of each pair waiting for an answer, which
// CPU time would leave out.
BENCHMARK(AppServerPostgres)->Threads(kThreads)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(AppServerPostgresWithoutHistory)
    ->Threads(kThreads)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LibpqPostgres)->Threads(kThreads)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setUp();
    // Each pair names a benchmark and the one it is compared with, and the names must match the
    // registered functions.
    const int rc = vandra::bench::run(argc, argv,
                                      {{"OpenHttp", "OpenInProcess"},
                                       {"PostHttp", "PostInProcess"},
                                       {"PostInProcess", "PostInProcessWithoutHistory"},
                                       {"PostPostgres", "PostPostgresWithoutHistory"},
                                       {"AppServerPostgres", "AppServerPostgresWithoutHistory"},
                                       {"AppServerPostgres", "LibpqPostgres"},
                                       {"AppServerPostgresWithoutHistory", "LibpqPostgres"}});
    for (const int percent : {50, 99}) {
        // Without any libpq samples there is nothing to divide by, so the line is left out. With
        // 900 us against 300 us the ratio printed is 3.00.
        if (const double libpq = g_libpqTimes.at(percent); libpq > 0) {
            const double server = g_appServerTimes.at(percent);
            std::printf("p%d of a pair: AppServerPostgres %.0f us, LibpqPostgres %.0f us, ratio "
                        "%.2f\n",
                        percent, server, libpq, server / libpq);
        }
    }
    tearDown();
    return rc;
}
