// Many users at once: 32 clients through two vandra-appserver processes in
// front of one database, opening, editing and inserting on the same rows for
// a while (VANDRA_LOAD_SECONDS, 30 by default on PostgreSQL; SQLite, which
// is not the many-users setup, runs a third of it). No change may be lost:
// every refused change is reported to its client, and the rows end as the
// accepted changes left them. No error but the concurrent-change refusal is
// acceptable. Throughput and latency are printed for the operations notes.

#include "tests/appserver/fixture.h"
#include "tests/appserver/serveprocess.h"

#include "appserver/db/history.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/remoteerror.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace platform::remote;

namespace {

constexpr int kClients = 32;
// Far fewer rows than clients, so several clients often hold the same row at once. It also sizes
// the per-row arrays of Tally, which must be indexed from 0 to 7.
constexpr int kSharedRows = 8;
// Row r of the test is the year 2100 + r, so row 3 is 2103. The seeding, the edits, the inserts
// and the final queries all use this mapping.
constexpr int kFirstYear = 2100;

Param smallint(const char *name, int value)
{
    return Param{QString::fromLatin1(name), FieldType::SmallInt, ParamDirection::Input, value};
}

// What one client did.
struct Tally
{
    std::vector<double> latencies; // milliseconds, one per request
    int opens = 0;
    // Kept per row because the end of the test compares each row's stored counter with the edits
    // accepted on that row.
    int accepted[kSharedRows] = {};
    int refused = 0;
    int inserted[kSharedRows] = {};
    QStringList errors; // anything but a concurrent-change refusal
};

// Built on the test's thread, then used by one thread of its own until that is joined; its tally
// is read only afterwards. That order is why nothing here needs a lock.
class LoadClient final
{
    // Runs one request and records how long it took, whatever its outcome.
    template <typename F> auto timed(F &&f)
    {
        const auto start = std::chrono::steady_clock::now();
        // The time is stored by the destructor, so a request that ends in an exception, such as a
        // refused change, is measured like one that returns.
        struct Record
        {
            std::vector<double> &into;
            std::chrono::steady_clock::time_point start;
            ~Record()
            {
                into.push_back(std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
            }
        } record{m_tally.latencies, start};
        return f();
    }

public:
    LoadClient(const QString &server, int number) : m_number(number)
    {
        m_client = std::make_unique<Client>(std::make_shared<HttpTransport>(server, false));
        // The login is the first latency sample of each client, though it runs before the load's
        // clock starts.
        timed([&] {
            m_client->login(QStringLiteral("prueba"), QStringLiteral("ANA"),
                            ServerFixture::kPassword);
        });
    }

    void run(std::chrono::steady_clock::time_point until)
    {
        // The seed depends only on the client's number (7936 for client 1, 15855 for client 2), so
        // clients draw different sequences and each draws the same one in every run.
        QRandomGenerator random(quint32(m_number) * 7919u + 17u);
        int sequence = 0;
        // The deadline is looked at between operations only; a request already under way is
        // finished, so a run may last a little longer than asked.
        while (std::chrono::steady_clock::now() < until) {
            const int row = int(random.bounded(kSharedRows));
            // 0 to 3 opens, 4 to 7 edits, 8 and 9 insert: 40, 40 and 20 percent. After 999 inserts
            // a client's 8 and 9 do nothing, which keeps its keys inside its own block.
            const int dice = int(random.bounded(10));
            try {
                if (dice < 4)
                    open();
                else if (dice < 8)
                    edit(row);
                else if (sequence < 999)
                    insert(row, sequence++);
            } catch (const RemoteError &e) {
                // The exception left edit or insert before its counter was raised, so a refused
                // change is never among the accepted ones. Every other remote error is kept as
                // text and fails the test later.
                if (e.code() == ErrorCode::Conflict)
                    ++m_tally.refused;
                else
                    m_tally.errors.append(e.message());
            }
        }
    }

    Tally &tally() { return m_tally; }

private:
    DataPacket row(int r)
    {
        return timed([&] {
            return m_client->fetch(QStringLiteral("DtsPNmParpu"),
                                   QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                                  "ANO_PROC = :P_ANO_PROC"),
                                   {smallint("P_ANO_PROC", kFirstYear + r)});
        });
    }

    void open()
    {
        timed([&] {
            return m_client->fetch(QStringLiteral("DtsPNmParpu"),
                                   QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                                  "ANO_PROC >= :desde ORDER BY ANO_PROC"),
                                   {smallint("desde", kFirstYear)});
        });
        ++m_tally.opens;
    }

    // One more on the row's counter, from the value read.
    void edit(int r)
    {
        // Reading and applying are two separate requests, and another client may change the row
        // between them. That gap is what the test is after.
        const DataPacket read = row(r);
        RowChange change;
        change.kind = ChangeKind::Update;
        change.fields = read.fields;
        change.original = read.rows.at(0);
        // The new row starts as a copy of the one read, so only the two columns set below differ
        // from `original`.
        change.current = change.original;
        const int counter = fieldIndex(read, QStringLiteral("TOT_EMPL"));
        // If two clients both read 5 and both send 6, accepting both would leave 6 with two edits
        // counted. One of them has to be refused for the totals to agree.
        change.current[counter] = change.original[counter].toInt() + 1;
        // Two clients that send the same counter still send different rows, as each writes its own
        // number here.
        change.current[fieldIndex(read, QStringLiteral("VAL_UTIL"))] = double(m_number);
        timed([&] {
            return m_client->apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"), true,
                                   change);
        });
        ++m_tally.accepted[r];
    }

    void insert(int r, int sequence)
    {
        RowChange change;
        change.kind = ChangeKind::Insert;
        change.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                         {QStringLiteral("EMP_ASOC"), FieldType::SmallInt, 0, true},
                         {QStringLiteral("ANO_PROC"), FieldType::SmallInt, 0, true}};
        // Each client numbers its rows in a block of 1000: client 1 uses 0 to 998 and client 32
        // uses 31000 to 31998, still below the SmallInt limit of 32767. No two inserts share a
        // key.
        change.current = {1, (m_number - 1) * 1000 + sequence, kFirstYear + r};
        timed([&] {
            return m_client->apply(QStringLiteral("DtsPNmDpapu"), QStringLiteral("NM_DPAPU"), true,
                                   change);
        });
        ++m_tally.inserted[r];
    }

    int m_number;
    std::unique_ptr<Client> m_client;
    Tally m_tally;
};

// Takes p from 0 to 1 and reorders `values`. With 200 values, p = 0.99 gives index 198; p = 1
// would give 200, which the minimum brings back to 199. No values give 0.
double percentile(std::vector<double> &values, double p)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    // Puts just the wanted element in its sorted place, which is enough for one percentile and
    // cheaper than a full sort.
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

} // namespace

class TestLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(false); }
    void sharedRowsUnderLoad();
};

void TestLoad::sharedRowsUnderLoad()
{
    QFETCH_GLOBAL(QString, backend);
    const Backend chosen = Backend::fromName(backend);
    if (!chosen.unavailable().isEmpty())
        QSKIP(qPrintable(chosen.unavailable()));
    // An unset variable or one that is no number reads as 0, and so falls back to 30 like a
    // negative one.
    const int configured = qEnvironmentVariableIntValue("VANDRA_LOAD_SECONDS");
    const int base = configured > 0 ? configured : 30;
    // 30 becomes 10 on SQLite; a setting of 1 or 2 would divide to 0 and is raised to one second.
    const int seconds = chosen.postgres ? base : std::max(1, base / 3);

    // Declared before the servers so that it is destroyed after them, since they work on its
    // database.
    ServerFixture fixture(chosen);
    // The counters start at 0, so at the end each must equal the number of edits accepted on its
    // row.
    for (int r = 0; r < kSharedRows; ++r) {
        fixture.db().exec(QStringLiteral("INSERT INTO NM_PARPU (COD_EMPR, ANO_PROC, TIP_LIQU, "
                                         "TOT_EMPL) VALUES (1, ?, 'G', 0)"),
                          {kFirstYear + r});
    }
    const QStringList options{QStringLiteral("--workers"), QStringLiteral("4")};
    ServeProcess first(fixture.databaseUrl(), options);
    ServeProcess second(fixture.databaseUrl(), options);
    QVERIFY2(first.started() && second.started(), qPrintable(first.output() + second.output()));

    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(
            std::make_unique<LoadClient>(i % 2 ? second.address() : first.address(), i + 1));

    QElapsedTimer elapsed;
    elapsed.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    // Each thread keeps a reference to an element of `clients`, so that vector must not change
    // until the threads are joined.
    for (auto &client : clients)
        threads.emplace_back([&client, until] { client->run(until); });
    // Joining also makes the tallies written by the threads readable here.
    for (std::thread &t : threads)
        t.join();
    const double took = double(elapsed.elapsed()) / 1000.0;

    // Both servers are stopped before the rows are counted, so nothing is still being written;
    // exit code 0 asks for an orderly end under load.
    first.terminate();
    second.terminate();
    QVERIFY(first.waitForExit(20000) && second.waitForExit(20000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    std::vector<double> latencies;
    int opens = 0, refused = 0, accepted[kSharedRows] = {}, inserted[kSharedRows] = {};
    QStringList errors;
    for (auto &client : clients) {
        Tally &t = client->tally();
        latencies.insert(latencies.end(), t.latencies.begin(), t.latencies.end());
        opens += t.opens;
        refused += t.refused;
        for (int r = 0; r < kSharedRows; ++r) {
            accepted[r] += t.accepted[r];
            inserted[r] += t.inserted[r];
        }
        errors += t.errors;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.mid(0, 5).join(QLatin1Char('\n'))));

    int edits = 0, inserts = 0;
    for (int r = 0; r < kSharedRows; ++r) {
        // Every accepted edit added one to the counter it read: a lost update
        // would leave it short.
        QCOMPARE(fixture
                     .scalar(QStringLiteral("SELECT TOT_EMPL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                            "ANO_PROC = ?"),
                             {kFirstYear + r})
                     .toInt(),
                 accepted[r]);
        QCOMPARE(fixture
                     .scalar(QStringLiteral("SELECT count(*) FROM NM_DPAPU WHERE COD_EMPR = 1 AND "
                                            "ANO_PROC = ?"),
                             {kFirstYear + r})
                     .toInt(),
                 inserted[r]);
        // Together these totals must match the history entries; the rows seeded directly in the
        // database and the refused edits are not part of them.
        edits += accepted[r];
        inserts += inserted[r];
    }
    // Without this a run in which nothing was accepted would pass, as 0 equals 0 in each
    // comparison above.
    QVERIFY(edits > 0 && inserts > 0 && opens > 0);
    // Each stored change left its entry, all in one unbroken chain, however
    // many servers wrote at once.
    QCOMPARE(fixture.scalar(QStringLiteral("SELECT count(*) FROM app_history")).toInt(),
             edits + inserts);
    // The count alone would not notice entries that are all present but wrongly linked.
    QCOMPARE(appserver::History::verify(fixture.db()).faults, QStringList());

    // An edit is two requests, its read and its apply, and refused edits and logins count too, so
    // this is more than opens, edits and inserts added up.
    const size_t requests = latencies.size();
    qInfo("load on %s: %d clients, 2 servers x 4 workers, %.1f s: %zu requests, %.0f requests/s, "
          "p50 %.2f ms, p99 %.2f ms; %d opens, %d edits accepted, %d refused as concurrent "
          "changes, %d inserts",
          chosen.postgres ? "PostgreSQL" : "SQLite", kClients, took, requests,
          double(requests) / took, percentile(latencies, 0.50), percentile(latencies, 0.99), opens,
          edits, refused, inserts);
}

QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
