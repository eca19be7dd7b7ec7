#include "fixture.h"
#include "serveprocess.h"

#include "platform/remote/httptransport.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>

using namespace platform::remote;

namespace {

std::shared_ptr<Transport> httpTo(const ServeProcess &server)
{
    return std::make_shared<HttpTransport>(server.address(), false);
}

Client loginTo(const ServeProcess &server, const QString &user = QStringLiteral("ANA"))
{
    Client client(httpTo(server));
    client.login(QStringLiteral("prueba"), user, ServerFixture::kPassword);
    return client;
}

Param smallint(const char *name, int value)
{
    return Param{QString::fromLatin1(name), FieldType::SmallInt, ParamDirection::Input, value};
}

// The parameter row (1, year) as the server returns it.
DataPacket parameterRow(Client &client, int year)
{
    return client.fetch(QStringLiteral("DtsPNmParpu"),
                        QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = "
                                       ":P_ANO_PROC"),
                        {smallint("P_ANO_PROC", year)});
}

// An update of the one row of `packet` setting `set`.
RowChange update(const DataPacket &packet, const QVariantMap &set)
{
    RowChange change;
    change.kind = ChangeKind::Update;
    change.fields = packet.fields;
    change.original = packet.rows.at(0);
    change.current = packet.rows.at(0);
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        change.current[fieldIndex(packet, it.key())] = it.value();
    return change;
}

} // namespace

class TestServe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(false); }
    void init();
    void cleanup();
    void stopsCleanlyOnSigterm();
    void killedWhileApplyingLeavesNoPartialChange();
    void secondProcessServesTheSameSessions();
    void databaseConnectionsLost();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestServe::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
}

void TestServe::cleanup()
{
    m_fixture.reset();
}

void TestServe::stopsCleanlyOnSigterm()
{
    ServeProcess server(m_fixture->databaseUrl(),
                        {QStringLiteral("--workers"), QStringLiteral("2")});
    QVERIFY2(server.started(), qPrintable(server.output()));
    Client slow = loginTo(server);
    // A call that takes a while on either database.
    const QString sql =
        m_fixture->backend().postgres
            ? QStringLiteral("SELECT count(*) AS n FROM (SELECT pg_sleep(1.5)) AS s")
            : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                             "WHERE x < 3000000) SELECT count(*) AS n FROM c");
    QVariant counted;
    QString failure;
    QElapsedTimer timer;
    timer.start();
    std::thread call([&] {
        try {
            counted = slow.fetch(QStringLiteral("DtsPTemporal"), sql).rows.at(0).at(0);
        } catch (const RemoteError &e) {
            failure = e.message();
        }
    });
    QTest::qWait(300);
    server.terminate();
    QTest::qWait(300);
    // Stopping: no new connection is taken.
    HttpTransport late(server.address(), false);
    try {
        late.send(QJsonObject{});
        QFAIL("a new connection was served while stopping");
    } catch (const RemoteError &e) {
        QVERIFY2(e.message().startsWith(QLatin1String("No se pudo conectar")),
                 qPrintable(e.message()));
    }
    call.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(timer.elapsed() > 300, "the call ended before the server was told to stop");
    QCOMPARE(counted.toLongLong(), m_fixture->backend().postgres ? 1 : 3000000);
    QVERIFY(server.waitForExit(15000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    QVERIFY2(server.output().contains(QLatin1String("vandra-appserver detenido.")),
             qPrintable(server.output()));
}

void TestServe::killedWhileApplyingLeavesNoPartialChange()
{
    // One parameter row per writer; each change sets three columns to the
    // same new number, so a change stored in part would show.
    constexpr int kWriters = 4;
    for (int i = 0; i < kWriters; ++i) {
        m_fixture->db().exec(QStringLiteral("INSERT INTO NM_PARPU (COD_EMPR, ANO_PROC, POR_EMPL, "
                                            "POR_CARG, TOT_EMPL) VALUES (1, ?, 0, 0, 0)"),
                             {3000 + i});
    }
    ServeProcess server(m_fixture->databaseUrl(),
                        {QStringLiteral("--workers"), QStringLiteral("4")});
    QVERIFY2(server.started(), qPrintable(server.output()));

    std::atomic<int> acknowledged[kWriters] = {};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            try {
                Client client = loginTo(server);
                DataPacket row = parameterRow(client, 3000 + i);
                for (int k = 1; k < 100000; ++k) {
                    row = client.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"),
                                       true,
                                       update(row, {{"POR_EMPL", double(k)},
                                                    {"POR_CARG", double(k)},
                                                    {"TOT_EMPL", k}}));
                    acknowledged[i] = k;
                }
            } catch (const RemoteError &) {
                // The server is gone.
            }
        });
    }
    QTest::qWait(1500);
    server.kill();
    for (std::thread &t : writers)
        t.join();

    const QStringList rows = m_fixture->rows(QStringLiteral(
        "SELECT ANO_PROC, POR_EMPL, POR_CARG, TOT_EMPL, ACT_USUA, ACT_ESTA FROM NM_PARPU WHERE "
        "ANO_PROC >= 3000 ORDER BY ANO_PROC"));
    QCOMPARE(rows.size(), kWriters);
    for (int i = 0; i < kWriters; ++i) {
        const QStringList v = rows[i].split(QLatin1Char('|'));
        QVERIFY2(acknowledged[i] > 0, "no change was stored before the kill");
        QVERIFY2(v[1] == v[2] && v[2] == v[3], qPrintable(rows[i]));
        // Every acknowledged change is there; the one under way is there
        // whole or not at all.
        const int stored = v[3].toInt();
        QVERIFY2(stored == acknowledged[i] || stored == acknowledged[i] + 1, qPrintable(rows[i]));
        QCOMPARE(v[4], QStringLiteral("ANA"));
        QCOMPARE(v[5], QStringLiteral("M"));
    }
    if (!m_fixture->backend().postgres)
        QCOMPARE(m_fixture->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));

    // The database serves again as it is.
    ServeProcess again(m_fixture->databaseUrl());
    QVERIFY2(again.started(), qPrintable(again.output()));
    Client client = loginTo(again);
    QCOMPARE(parameterRow(client, 3000).rows.size(), 1);
}

void TestServe::secondProcessServesTheSameSessions()
{
    ServeProcess first(m_fixture->databaseUrl());
    ServeProcess second(m_fixture->databaseUrl());
    QVERIFY2(first.started() && second.started(), qPrintable(first.output() + second.output()));

    auto one = httpTo(first);
    auto other = httpTo(second);
    const QString token =
        one->send(protocol::encode(protocol::LoginRequest{
                      QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
            .value(QStringLiteral("session"))
            .toString();
    QVERIFY(!token.isEmpty());

    // The session opened on one process reads and writes through the other.
    const QString sql =
        QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025");
    const DataPacket before = protocol::decodeFetchAnswer(other->send(
        protocol::encode(protocol::FetchRequest{token, QStringLiteral("DtsPNmParpu"), sql, {}})));
    QCOMPARE(before.rows.size(), 1);
    const QJsonObject stored = other->send(protocol::encode(
        protocol::ApplyRequest{token, QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"),
                               true, update(before, {{"VAL_UTIL", 4321.5}})}));
    QVERIFY2(!protocol::isError(stored), qPrintable(QJsonDocument(stored).toJson()));
    const DataPacket after = protocol::decodeFetchAnswer(one->send(
        protocol::encode(protocol::FetchRequest{token, QStringLiteral("DtsPNmParpu"), sql, {}})));
    QCOMPARE(after.rows.at(0).at(fieldIndex(after, QStringLiteral("VAL_UTIL"))), QVariant(4321.5));

    // Logging out on one ends the session on both.
    QVERIFY(!protocol::isError(other->send(protocol::encodeLogout(token))));
    const QJsonObject refused = one->send(protocol::encode(
        protocol::FetchRequest{token, QStringLiteral("DtsEmpresas"), QString(), {}}));
    QCOMPARE(refused.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")),
             QJsonValue(QStringLiteral("session")));
}

// What a PostgreSQL restart does to a running server: every connection of
// it is ended by the database. The shared test database cannot be restarted
// under the other tests, so the server's connections are ended instead
// (found by an application name of their own), which is the same for it.
void TestServe::databaseConnectionsLost()
{
    if (!m_fixture->backend().postgres)
        QSKIP("an SQLite file has no connection to lose");
    const QString name = QStringLiteral("vandra_perdida_%1")
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    ServeProcess server(m_fixture->databaseUrl() + QStringLiteral("&application_name=") + name,
                        {QStringLiteral("--workers"), QStringLiteral("3")});
    QVERIFY2(server.started(), qPrintable(server.output()));
    Client client = loginTo(server);
    const auto companies = [&] { return client.fetch(QStringLiteral("DtsEmpresas"), QString()); };
    const auto lookup = [&] {
        return client.fetch(QStringLiteral("DtsPTemporal"),
                            QStringLiteral("SELECT cod_conc FROM nm_conce ORDER BY 1"));
    };
    QCOMPARE(companies().rows.size(), 3);
    QCOMPARE(lookup().rows.size(), 3);

    const QVariant ended = m_fixture->scalar(
        QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                       "application_name = ?"),
        {name});
    QVERIFY2(ended.toInt() >= 3, qPrintable(ended.toString()));

    try {
        lookup();
        QFAIL("the call went through a lost connection");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Database);
        QCOMPARE(e.message(),
                 QStringLiteral("Se perdió la conexión con la base de datos; intente de nuevo."));
    }
    // Whichever worker takes them, the calls after it work.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(lookup().rows.size(), 3);
        QCOMPARE(companies().rows.size(), 3);
    }
    // What the drivers said about the lost connections is in the log as
    // lines of its own, each with its time, never as raw text.
    server.terminate();
    QVERIFY(server.waitForExit(15000));
    static const QRegularExpression timed(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) \\S"));
    const QStringList lines = server.logLines();
    QVERIFY(lines.size() > 2);
    for (const QString &line : lines)
        QVERIFY2(timed.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines.first().contains(QLatin1String(" info vandra-appserver escuchando en ")));
    QVERIFY(lines.last().endsWith(QLatin1String(" info vandra-appserver detenido.")));
}

QTEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"
