#include "appservercommand.h"
#include "fixture.h"
#include "serveprocess.h"
#include "testcertificates.h"
#include "tests/support/faultproxy.h"

#include "platform/remote/httptransport.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace platform::remote;

namespace {

// Makes a new transport at each call, so clients built from it share none.
std::shared_ptr<Transport> httpTo(const ServeProcess &server)
{
    return std::make_shared<HttpTransport>(server.address(), false);
}

// ANA's token from a sign-on through `to`.
QString signOn(Transport &to)
{
    return to
        .send(protocol::encode(protocol::LoginRequest{
            QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
        .value(QStringLiteral("session"))
        .toString();
}

// Two processes serving one database, and ANA's session opened through the
// first.
struct TwoServers
{
    explicit TwoServers(const QString &database) : first(database), second(database)
    {
        if (started())
            token = signOn(*one);
    }
    bool started() const { return first.started() && second.started(); }
    QString output() { return first.output() + second.output(); }

    ServeProcess first;
    ServeProcess second;
    std::shared_ptr<Transport> one = httpTo(first);
    std::shared_ptr<Transport> other = httpTo(second);
    QString token;
};

// Returns a client that is already signed on. A refused or failed login comes out as RemoteError,
// which a caller on a thread of its own has to catch there.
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

// The status of GET `path` on a connection of its own; 0 without answer.
int healthOf(const ServeProcess &server, const QByteArray &path = "/health")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(QUrl(server.address()).port()));
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        const QByteArray request("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
            ssize_t(request.size())) {
            char buffer[4096];
            while (!answer.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                answer.append(buffer, n);
            }
        }
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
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
    // Both images start as the stored row and only `current` is then changed, so the change
    // carries the old values next to the new ones. The packet must hold at least one row, because
    // at(0) does not check for an empty list in a way the caller could handle.
    change.original = packet.rows.at(0);
    change.current = packet.rows.at(0);
    // The index from fieldIndex() is used unchecked, so each key of `set` must name a field of the
    // packet. With {{"VAL_UTIL", 4321.5}} one value differs between the two images and the others
    // stay equal.
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        change.current[fieldIndex(packet, it.key())] = it.value();
    return change;
}

// A TLS connection to the server that trusts anything: what it tells is
// which certificate the server presented, and whether the connection is
// still served later.
class TlsProbe final
{
public:
    // Connects and does the handshake at once. Each failure returns early and leaves the
    // fingerprint empty, which is the one sign of failure the other methods and the tests go by.
    explicit TlsProbe(const QString &address)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Five seconds for each blocking send or receive, so that a server that stops answering
        // makes the probe fail instead of hanging the test.
        const timeval limit{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // Only the port is taken from the address; the connection goes to the loopback interface
        // whatever host the address names.
        to.sin_port = htons(quint16(QUrl(address).port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
            return;
        m_context = SSL_CTX_new(TLS_client_method());
        // With verification off, an unexpected certificate still completes the handshake and shows
        // up as a different fingerprint, which tells more than a failed connection would.
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        if (SSL_connect(m_ssl) != 1)
            return;
        // The get1 form hands over a reference of its own, which is why X509_free() follows below.
        // That call accepts null, so the case without a certificate needs no branch.
        X509 *cert = SSL_get1_peer_certificate(m_ssl);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // SHA-256 gives 32 bytes, so a successful probe holds 64 hex digits. They are compared
        // with what fingerprintOfFile() returns, so both must use the same digest and spelling.
        if (cert && X509_digest(cert, EVP_sha256(), digest, &size) == 1)
            m_fingerprint = QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
        X509_free(cert);
    }
    ~TlsProbe()
    {
        // Both calls accept null, which covers a constructor that returned before creating them.
        // SSL_set_fd() does not make the SSL object owner of the socket, so the descriptor is
        // closed separately afterwards.
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
        ::close(m_fd);
    }
    // A copy would share the descriptor and the OpenSSL pointers, and the two destructors would
    // release them twice.
    TlsProbe(const TlsProbe &) = delete;
    TlsProbe &operator=(const TlsProbe &) = delete;

    // The SHA-256 of the server's certificate, in hex; empty when the
    // handshake failed.
    const QByteArray &fingerprint() const { return m_fingerprint; }

    // The status of GET /health asked on this connection; 0 without answer.
    int health()
    {
        // Without a fingerprint the handshake may never have been reached and m_ssl may still be
        // null, so nothing may be written.
        if (m_fingerprint.isEmpty())
            return 0;
        const QByteArray request("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (SSL_write(m_ssl, request.constData(), int(request.size())) <= 0)
            return 0;
        QByteArray answer;
        char buffer[4096];
        // Reads up to the blank line that ends the headers, since the status line may arrive in
        // several pieces. A closed connection or the receive limit ends the loop too, and what
        // came so far is then judged.
        while (!answer.contains("\r\n\r\n")) {
            const int n = SSL_read(m_ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
        // "HTTP/1.1 " is 9 characters long, so the three after it are the status: "HTTP/1.1 200
        // OK" gives 200.
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }

private:
    // The descriptor and the two pointers keep these starting values until the constructor gets as
    // far as setting them, and the destructor relies on that.
    int m_fd = -1;
    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    QByteArray m_fingerprint;
};

// Puts a copy of `from` at `to`; an empty `from` removes `to`.
bool place(const QString &from, const QString &to)
{
    // QFile::copy() refuses to overwrite, so the old file has to go first. The result of remove()
    // is not looked at, because on the first call there is nothing to remove.
    QFile::remove(to);
    return from.isEmpty() || QFile::copy(from, to);
}

// The lines of a PEM key file between its BEGIN and END lines.
QList<QByteArray> keyMaterial(const QString &keyFile)
{
    QFile file(keyFile);
    file.open(QIODevice::ReadOnly);
    // Kept line by line and not as one block, so that a log entry quoting even a single line of
    // the key is found.
    QList<QByteArray> lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("-----"))
            lines.append(line);
    }
    return lines;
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
    void changesReachEveryProcess_data();
    void changesReachEveryProcess();
    void databaseConnectionsLost();
    void databaseStopsAnswering();
    void reloadsTheCertificateOnSighup();
    void sighupWithoutTlsIsIgnored();

private:
    // Lives for one run of a test function: set in init() and destroyed in cleanup(). A
    // ServeProcess is local to its test, so it is gone before the fixture whose database it uses.
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestServe::init()
{
    // The tests use m_fixture without checking it, so it has to be set when this returns.
    VANDRA_BACKEND_FIXTURE(m_fixture);
}

void TestServe::cleanup()
{
    m_fixture.reset();
}

// The order in time matters: the slow call starts, 300 ms later the server is told to stop, and
// 300 ms after that a new connection is tried while the call should still be running. A call much
// shorter than these 600 ms would let the server finish first, and the test would no longer show
// that a running call is completed.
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
    // Written by the thread and read here only after join(), which is what makes them usable
    // without a lock.
    QVariant counted;
    QString failure;
    QElapsedTimer timer;
    timer.start();
    std::thread call([&] {
        try {
            counted = slow.fetch(QStringLiteral("DtsPTemporal"), sql).rows.at(0).at(0);
        } catch (const RemoteError &e) {
            // An exception leaving the thread function would end the whole test program, so the
            // text is kept and checked after join().
            failure = e.message();
        }
    });
    QTest::qWait(300);
    server.terminate();
    QTest::qWait(300);
    // Stopping: no new connection is taken.
    HttpTransport late(server.address(), false);
    try {
        // The content does not matter: the attempt has to fail at connecting, before a request
        // could be looked at.
        late.send(QJsonObject{});
        QFAIL("a new connection was served while stopping");
    } catch (const RemoteError &e) {
        QVERIFY2(e.message().startsWith(QLatin1String("No se pudo conectar")),
                 qPrintable(e.message()));
    }
    call.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(timer.elapsed() > 300, "the call ended before the server was told to stop");
    // The PostgreSQL query counts the single row that pg_sleep() yields. The SQLite one counts x
    // from 1 up to 3000000, as the last step adds 1 to 2999999. The full count proves that the
    // call ran to its end and was not cut short by the stop.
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
    // The writers get the years 3000 to 3003, one each, so they never compete for a row, and the
    // query after the kill finds exactly these rows by ANO_PROC >= 3000.
    for (int i = 0; i < kWriters; ++i) {
        m_fixture->db().exec(QStringLiteral("INSERT INTO NM_PARPU (COD_EMPR, ANO_PROC, POR_EMPL, "
                                            "POR_CARG, TOT_EMPL) VALUES (1, ?, 0, 0, 0)"),
                             {3000 + i});
    }
    ServeProcess server(m_fixture->databaseUrl(),
                        {QStringLiteral("--workers"), QStringLiteral("4")});
    QVERIFY2(server.started(), qPrintable(server.output()));

    // Holds for each writer the last number the server confirmed. Numbers start at 1, so 0 means
    // that no change was confirmed at all.
    std::atomic<int> acknowledged[kWriters] = {};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            try {
                // Each writer signs on for itself, so the four have separate sessions and can keep
                // the four workers busy at the same time.
                Client client = loginTo(server);
                DataPacket row = parameterRow(client, 3000 + i);
                // The loop is meant to end through the RemoteError that the kill causes; the bound
                // only keeps it finite.
                for (int k = 1; k < 100000; ++k) {
                    // The row that comes back replaces the one sent, so the next change states as
                    // original what the database now holds. Sending the first row again would
                    // state values that are out of date from the second change on.
                    row = client.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"),
                                       true,
                                       update(row, {{"POR_EMPL", double(k)},
                                                    {"POR_CARG", double(k)},
                                                    {"TOT_EMPL", k}}));
                    // Set only after apply() has returned. A kill between the commit and the
                    // answer therefore leaves the stored number one ahead of this one.
                    acknowledged[i] = k;
                }
            } catch (const RemoteError &) {
                // The server is gone.
            }
        });
    }
    QTest::qWait(1500);
    // Comes at no particular point of the writers' work, so each may be before, within or after a
    // commit. All are joined before the rows are read, so that the acknowledged numbers are final.
    server.kill();
    for (std::thread &t : writers)
        t.join();

    const QStringList rows = m_fixture->rows(QStringLiteral(
        "SELECT ANO_PROC, POR_EMPL, POR_CARG, TOT_EMPL, ACT_USUA, ACT_ESTA FROM NM_PARPU WHERE "
        "ANO_PROC >= 3000 ORDER BY ANO_PROC"));
    QCOMPARE(rows.size(), kWriters);
    for (int i = 0; i < kWriters; ++i) {
        // rows() gives a row as text with the values divided by '|', in the order of the SELECT:
        // v[1] to v[3] are the three numbers, v[4] is ACT_USUA and v[5] is ACT_ESTA.
        const QStringList v = rows[i].split(QLatin1Char('|'));
        QVERIFY2(acknowledged[i] > 0, "no change was stored before the kill");
        QVERIFY2(v[1] == v[2] && v[2] == v[3], qPrintable(rows[i]));
        // Every acknowledged change is there; the one under way is there
        // whole or not at all.
        const int stored = v[3].toInt();
        // With 57 acknowledged, 57 and 58 are both right: 58 was committed but its answer was
        // lost. 56 would be a confirmed change that vanished, and 59 cannot be, because a writer
        // sends one change at a time.
        QVERIFY2(stored == acknowledged[i] || stored == acknowledged[i] + 1, qPrintable(rows[i]));
        // Neither column is among the values the writers set, so finding both filled shows that
        // they were stored together with the change.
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
    TwoServers servers(m_fixture->databaseUrl());
    QVERIFY2(servers.started(), qPrintable(servers.output()));

    Transport *one = servers.one.get();
    Transport *other = servers.other.get();
    const QString &token = servers.token;
    QVERIFY(!token.isEmpty());

    // The session opened on one process reads and writes through the other.
    const QString sql =
        QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025");
    const DataPacket before = protocol::decodeFetchAnswer(other->send(
        protocol::encode(protocol::FetchRequest{token, QStringLiteral("DtsPNmParpu"), sql, {}})));
    QCOMPARE(before.rows.size(), 1);
    const QJsonObject stored = other->send(protocol::encode(protocol::ApplyRequest{
        token, QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"), true,
        update(before, {{"VAL_UTIL", 4321.5}}), protocol::newChangeId()}));
    QVERIFY2(!protocol::isError(stored), qPrintable(QJsonDocument(stored).toJson()));
    const DataPacket after = protocol::decodeFetchAnswer(one->send(
        protocol::encode(protocol::FetchRequest{token, QStringLiteral("DtsPNmParpu"), sql, {}})));
    QCOMPARE(after.rows.at(0).at(fieldIndex(after, QStringLiteral("VAL_UTIL"))), QVariant(4321.5));

    // Logging out on one ends the session on both (on the other once it
    // heard of it, see changesReachEveryProcess).
    QVERIFY(!protocol::isError(other->send(protocol::encodeLogout(token))));
    QJsonObject refused;
    QTRY_VERIFY((refused = one->send(protocol::encode(
                     protocol::FetchRequest{token, QStringLiteral("DtsEmpresas"), QString(), {}})),
                 protocol::isError(refused)));
    QCOMPARE(refused.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")),
             QJsonValue(QStringLiteral("session")));
}

void TestServe::changesReachEveryProcess_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("sessionEnds");
    QTest::newRow("logout through the other process") << "logout" << true;
    QTest::newRow("password changed") << "passwd" << true;
    QTest::newRow("account disabled") << "disable" << true;
    QTest::newRow("company revoked") << "revoke" << false;
    QTest::newRow("session expired") << "expire" << true;
}

// Two processes that both remember a session: a change made anywhere (a
// logout through one of them, a command, the database) takes effect in
// both, at once in the process that made it.
void TestServe::changesReachEveryProcess()
{
    QFETCH(QString, change);
    QFETCH(bool, sessionEnds);
    TwoServers servers(m_fixture->databaseUrl());
    QVERIFY2(servers.started(), qPrintable(servers.output()));
    Transport *one = servers.one.get();
    Transport *other = servers.other.get();
    const QString &token = servers.token;
    QVERIFY(!token.isEmpty());
    // The rows of company 1 the session reads, or -1 once the session is
    // refused (-2: another failure).
    const auto companyOneRows = [&token](Transport &to) {
        const QJsonObject answer = to.send(protocol::encode(protocol::FetchRequest{
            token,
            QStringLiteral("DtsPNmParpu"),
            QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025"),
            {}}));
        if (!protocol::isError(answer))
            return int(protocol::decodeFetchAnswer(answer).rows.size());
        return answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")) ==
                       QJsonValue(QStringLiteral("session"))
                   ? -1
                   : -2;
    };
    // Twice through each, so that both remember the session.
    for (Transport *to : {one, other, one, other})
        QCOMPARE(companyOneRows(*to), 1);

    const auto user = [this](const QStringList &args, const QString &input = QString()) {
        return appserverCommand(QStringList{QStringLiteral("user")} + args +
                                    QStringList{QStringLiteral("--db"), m_fixture->databaseUrl()},
                                input);
    };
    AppserverRun run{0, QString()};
    if (change == QLatin1String("logout")) {
        QVERIFY(!protocol::isError(other->send(protocol::encodeLogout(token))));
        QCOMPARE(companyOneRows(*other), -1);
    } else if (change == QLatin1String("passwd")) {
        run = user({change, QStringLiteral("ANA")}, QStringLiteral("otra clave cualquiera\n"));
    } else if (change == QLatin1String("disable")) {
        run = user({change, QStringLiteral("ANA")});
    } else if (change == QLatin1String("revoke")) {
        run = user({change, QStringLiteral("ANA"), QStringLiteral("1")});
    } else {
        m_fixture->db().exec(QStringLiteral("UPDATE app_session SET expires = 0"));
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // The other processes hear of it from the database; bounded, never
    // timed.
    const int expected = sessionEnds ? -1 : 0;
    QTRY_COMPARE_WITH_TIMEOUT(companyOneRows(*one), expected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(companyOneRows(*other), expected, 10000);
}

// What a PostgreSQL restart does to a running server: every connection of
// it is ended by the database. The shared test database cannot be restarted
// under the other tests, so the server's connections are ended instead
// (found by an application name of their own), which is the same for it.
// Nothing had been sent on them: the next sign-on, read, change and /health
// go out on new connections and succeed.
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

    // Ends them and waits until they are gone, as they are when the database
    // is back after a restart. Only the ones ended count: the server opens
    // new ones meanwhile (its notice listener reconnects at once).
    const auto restart = [&] {
        const QStringList pids = m_fixture->rows(
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ?"), {name});
        for (const QString &pid : pids)
            m_fixture->scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS integer))"),
                              {pid});
        const QString left = QStringLiteral(
            "SELECT count(*) FROM pg_stat_activity WHERE pid = ANY(CAST(? AS integer[]))");
        const QVariantList ended{QLatin1Char('{') + pids.join(u',') + QLatin1Char('}')};
        QElapsedTimer waited;
        waited.start();
        while (m_fixture->scalar(left, ended).toInt() > 0 && waited.elapsed() < 30000) {
            QTest::qWait(20);
        }
        // A backend leaves the list just before its connection closes; a
        // restarted database is back long after that.
        QTest::qWait(300);
        return !pids.isEmpty();
    };
    QVERIFY(restart());
    QCOMPARE(lookup().rows.size(), 3);
    QVERIFY(restart());
    QCOMPARE(healthOf(server), 200);
    QVERIFY(restart());
    Client again = loginTo(server);
    QVERIFY(restart());
    const DataPacket row = parameterRow(again, 2025);
    QVERIFY(restart());
    const DataPacket stored = again.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"),
                                          true, update(row, {{"VAL_UTIL", 777.0}}));
    QCOMPARE(stored.rows.at(0).at(fieldIndex(stored, QStringLiteral("VAL_UTIL"))), QVariant(777.0));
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

// A network partition between the server and PostgreSQL: nothing is refused,
// nothing answers. Requests fail within the statement time limit (1 s
// here) with a message saying so, instead of hanging until the network
// returns; the server goes on answering what needs no database; once the
// database answers again, every kind of request is served without a
// restart.
void TestServe::databaseStopsAnswering()
{
    if (!m_fixture->backend().postgres)
        QSKIP("an SQLite file has no network to lose");
    QString url = m_fixture->databaseUrl();
    const QString port = QStringLiteral(":%1/").arg(QUrl(url).port());
    QVERIFY(url.contains(port));
    FaultProxy proxy(quint16(QUrl(url).port()));
    url.replace(port, QStringLiteral(":%1/").arg(proxy.port()));
    ServeProcess server(url, {QStringLiteral("--workers"), QStringLiteral("3"),
                              QStringLiteral("--statement-timeout"), QStringLiteral("1")});
    QVERIFY2(server.started(), qPrintable(server.output()));
    Client client = loginTo(server);
    const auto lookup = [](Client &c) {
        return c.fetch(QStringLiteral("DtsPTemporal"),
                       QStringLiteral("SELECT cod_conc FROM nm_conce ORDER BY 1"));
    };
    QCOMPARE(lookup(client).rows.size(), 3);

    proxy.inject(FaultProxy::Fault::Silent);
    // Generous bounds: each wait gives up after about 1.5 s, a new
    // connection after 2 s; the partition itself would last for ever.
    constexpr qint64 kBound = 20000;
    const auto failure = [](const std::function<void()> &request) {
        QElapsedTimer timer;
        timer.start();
        QString message = QStringLiteral("(answered)");
        try {
            request();
        } catch (const RemoteError &e) {
            message = e.message();
        }
        return std::pair{message, timer.elapsed()};
    };
    // The first finds its connection silent; the next ones may meet a
    // connection being made.
    for (int i = 0; i < 3; ++i) {
        const auto [message, took] = failure([&] { lookup(client); });
        QVERIFY2(message.startsWith(QStringLiteral("La base de datos no respondió en 2 s")) ||
                     (i > 0 && message.contains(QLatin1String("base de datos"))),
                 qPrintable(message));
        QVERIFY2(took < kBound, qPrintable(QString::number(took)));
    }
    const auto [signOn, signOnTook] = failure([&] { loginTo(server); });
    QVERIFY2(signOn.contains(QLatin1String("base de datos")), qPrintable(signOn));
    QVERIFY2(signOnTook < kBound, qPrintable(QString::number(signOnTook)));
    // The service answers meanwhile: what needs no database at once, the
    // health check with its failure.
    QCOMPARE(healthOf(server, "/no-existe"), 404);
    QElapsedTimer health;
    health.start();
    QCOMPARE(healthOf(server), 503);
    QVERIFY2(health.elapsed() < kBound, qPrintable(QString::number(health.elapsed())));

    proxy.inject(FaultProxy::Fault::None);
    Client again = loginTo(server);
    QCOMPARE(lookup(again).rows.size(), 3);
    QCOMPARE(lookup(client).rows.size(), 3);
    const DataPacket row = parameterRow(again, 2025);
    const DataPacket stored = again.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"),
                                          true, update(row, {{"VAL_UTIL", 555.0}}));
    QCOMPARE(stored.rows.at(0).at(fieldIndex(stored, QStringLiteral("VAL_UTIL"))), QVariant(555.0));
    QCOMPARE(healthOf(server), 200);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(lookup(again).rows.size(), 3);
}

// systemctl reload: the server reads its certificate and key again. New
// connections get the new certificate while open ones and signed-on
// sessions go on; a pair that cannot be read is logged and the old one keeps
// serving.
void TestServe::reloadsTheCertificateOnSighup()
{
    QTemporaryDir dir;
    const auto file = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    // These two paths are what the server is started with and they never change. The a, b and
    // faulty files are only sources that place() copies over them.
    const QString cert = file("servidor.pem");
    const QString key = file("servidor.key");
    // Both server certificates are signed by the same authority, so a client that trusts ca.pem
    // accepts the server before and after the renewal.
    writeAuthority(file("ca.pem"), file("ca.key"));
    writeSignedCertificate(file("a.pem"), file("a.key"), file("ca.pem"), file("ca.key"), 2);
    writeSignedCertificate(file("b.pem"), file("b.key"), file("ca.pem"), file("ca.key"), 3);
    writeEncryptedKey(file("a.key"), file("cifrada.key"));
    {
        // One file has PEM marker lines around text that is no certificate, the other has no
        // content at all. The block closes both, so what was written is on disk before they are
        // copied.
        QFile broken(file("roto.pem"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(
            "-----BEGIN CERTIFICATE-----\nno es un certificado\n-----END CERTIFICATE-----\n");
        QFile empty(file("vacio.pem"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(place(file("a.pem"), cert) && place(file("a.key"), key));
    const QByteArray a = fingerprintOfFile(file("a.pem"));
    const QByteArray b = fingerprintOfFile(file("b.pem"));
    // The fingerprints tell which certificate is being served, so the rest of the test would mean
    // nothing if they were equal or empty.
    QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
    const QList<QByteArray> secrets =
        keyMaterial(file("a.key")) + keyMaterial(file("b.key")) + keyMaterial(file("cifrada.key"));
    // With an empty list the search for leaked key lines would pass without having compared
    // anything.
    QVERIFY(!secrets.isEmpty());

    ServeProcess server(m_fixture->databaseUrl(),
                        {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
    QVERIFY2(server.started(), qPrintable(server.output()));
    QVERIFY2(server.address().startsWith(QLatin1String("https://")), qPrintable(server.address()));
    HttpTransport::Options trusting;
    trusting.caFile = file("ca.pem");
    // A new transport at each call, checking the server against the test authority. After the
    // reload this forces a fresh handshake instead of going on with a connection from before.
    const auto connection = [&] {
        return std::make_shared<HttpTransport>(server.address(), true, trusting);
    };
    const QString token =
        connection()
            ->send(protocol::encode(protocol::LoginRequest{
                QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
            .value(QStringLiteral("session"))
            .toString();
    QVERIFY(!token.isEmpty());
    // fingerprint() returns a reference into the temporary probe, which is valid here because the
    // probe lives until the end of the comparison.
    QCOMPARE(TlsProbe(server.address()).fingerprint(), a);

    const auto reload = [&] {
        // Must be taken before the signal. The messages of the earlier reloads contain the same
        // words, and without this starting point the wait would return one of those.
        const qsizetype before = server.logLines().size();
        server.hangUp();
        return server.waitForLogLine(QStringLiteral("certificado TLS"), before, 10000);
    };

    // One faulty pair of files. `says` names the paths the server was started with and not the
    // sources, because those are the only ones it knows.
    struct Broken
    {
        const char *what;
        QString cert, key; // what is put in place; an empty key: none
        QString says;
    };
    const QList<Broken> brokenPairs{
        {"certificate that is not one", file("roto.pem"), file("a.key"),
         QStringLiteral("No se pudo leer el certificado TLS «%1»: ").arg(cert)},
        {"empty certificate", file("vacio.pem"), file("a.key"),
         QStringLiteral("No se pudo leer el certificado TLS «%1»: ").arg(cert)},
        {"certificate file holding the key", file("a.key"), file("a.key"),
         QStringLiteral("No se pudo leer el certificado TLS «%1»: ").arg(cert)},
        {"new certificate, old key", file("b.pem"), file("a.key"),
         QStringLiteral("La clave TLS «%1» no corresponde al certificado «%2».").arg(key, cert)},
        {"no key", file("a.pem"), QString(),
         QStringLiteral("No se pudo leer la clave TLS «%1» ").arg(key)},
        // Never a prompt on the terminal, which would hold the reload up.
        {"key behind a passphrase", file("a.pem"), file("cifrada.key"),
         QStringLiteral("No se pudo leer la clave TLS «%1» (debe ser PEM, sin frase de paso): ")
             .arg(key)},
    };
    // The log line must have level error and say that the previous certificate stays in use; the
    // reason that follows is compared separately for each case.
    static const QRegularExpression failed(QStringLiteral(
        "^\\S+ error no se recargó el certificado TLS \\(se sigue usando el anterior\\): "));
    for (const Broken &broken : brokenPairs) {
        // Both files are replaced each time, so no case depends on what the one before it left
        // behind.
        QVERIFY(place(broken.cert, cert) && place(broken.key, key));
        const QString line = reload();
        QVERIFY2(failed.match(line).hasMatch(), qPrintable(broken.what + (u' ' + line)));
        QVERIFY2(line.contains(broken.says), qPrintable(broken.what + (u' ' + line)));
        // The marker lines of a PEM key contain this word and keyMaterial() leaves them out, so
        // they are looked for here and the key's own lines in the loop below. It matters most for
        // the case where the key file stands in for the certificate.
        QVERIFY2(!line.contains(QLatin1String("PRIVATE")), qPrintable(line));
        for (const QByteArray &secret : secrets)
            QVERIFY2(!line.toUtf8().contains(secret), qPrintable(line));
        QVERIFY2(TlsProbe(server.address()).fingerprint() == a, broken.what);
    }

    // The renewal: both files replaced, then the signal.
    QVERIFY(place(file("b.pem"), cert) && place(file("b.key"), key));
    // Has to be opened before the reload: its handshake is done with the old certificate, and
    // health() later uses this same connection.
    TlsProbe open(server.address());
    QCOMPARE(open.fingerprint(), a);
    const QString line = reload();
    QVERIFY2(
        line.contains(
            QStringLiteral(" info certificado TLS recargado de «%1» (válido hasta ").arg(cert)),
        qPrintable(line));
    QCOMPARE(TlsProbe(server.address()).fingerprint(), b);
    // The connection opened before goes on with the old certificate.
    QCOMPARE(open.health(), 200);
    // The session goes on over a new connection, which checks the new
    // certificate against the authority.
    const DataPacket companies = protocol::decodeFetchAnswer(connection()->send(protocol::encode(
        protocol::FetchRequest{token, QStringLiteral("DtsEmpresas"), QString(), {}})));
    QCOMPARE(companies.rows.size(), 3);

    server.terminate();
    QVERIFY(server.waitForExit(15000));
    QCOMPARE(server.exitCode(), 0);
}

// A server without TLS has nothing to reload: the signal is logged and it
// goes on serving.
void TestServe::sighupWithoutTlsIsIgnored()
{
    ServeProcess server(m_fixture->databaseUrl());
    QVERIFY2(server.started(), qPrintable(server.output()));
    Client client = loginTo(server);
    // Counted before the signal, so the wait looks only at lines written after it.
    const qsizetype before = server.logLines().size();
    server.hangUp();
    const QString line = server.waitForLogLine(QStringLiteral("SIGHUP"), before, 10000);
    QVERIFY2(line.contains(QLatin1String(" aviso SIGHUP recibido: el servidor no usa TLS, no hay "
                                         "certificado que recargar; se ignora.")),
             qPrintable(line));
    // Uses the client signed on before the signal, so it shows that the session survived and not
    // merely that the process did.
    QCOMPARE(client.fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size(), 3);
    // With a limit of 0 this asks without waiting whether the process has ended. Unhandled, SIGHUP
    // would end it.
    QVERIFY(!server.waitForExit(0));
}

QTEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"
