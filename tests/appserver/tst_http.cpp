/*
 * Starts real HTTP servers on loopback and checks how they answer malformed, oversized and slow
 * requests, crowded connections, repeated sign-ons, endless statements, requests for binary rows
 * and TLS clients. Each test sets limits low enough to reach, starts a RunningServer over the
 * fixture's database and talks to it through raw sockets where bytes or timing matter, httplib
 * where headers matter, or Client over HttpTransport for whole protocol calls. Several finish with
 * stillServing, to show that the trouble caused did not outlast the request. Servers are local to
 * their tests, so they stop before cleanup removes the fixture they work on.
 */
#include "fixture.h"
#include "testcertificates.h"

#include "appserver/auth/accounts.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>

using namespace platform::remote;
using appserver::HttpServer;

namespace {

// An app server over the fixture's database, on loopback, with limits small
// enough to reach in a test and its log kept.
class RunningServer final
{
public:
    RunningServer(const ServerFixture &fixture, HttpServer::Options options)
        : RunningServer(fixture.settings(), std::move(options))
    {
    }
    // Takes the settings directly, for a test that has to change them before the server starts.
    RunningServer(const appserver::ServerSettings &settings, HttpServer::Options options)
    {
        // Port 0 lets the system pick a free one, which port() reports after the bind. This and
        // the number of workers override whatever the test passed.
        options.port = 0;
        options.workers = 2;
        // The callback and log() may run on different threads, so the mutex guards the list in
        // both.
        m_queue = std::make_shared<appserver::LogQueue>([this](const QString &line) {
            std::lock_guard lock(m_mutex);
            m_log.append(line);
        });
        // The queue has to be in the options before the server is built from them.
        options.log = m_queue;
        m_server = std::make_unique<HttpServer>(settings, options);
        // Binding happens here and not on the thread, so that the port is known and clients can
        // connect as soon as the constructor returns. serve() then blocks its own thread until the
        // server is stopped.
        m_server->bind();
        m_thread = std::thread([this] { m_server->serve(); });
    }
    // stop() makes serve() return, and only then can the join end. Destroying a thread that is
    // still joinable would terminate the program.
    ~RunningServer()
    {
        m_server->stop();
        m_thread.join();
    }

    int port() const { return m_server->port(); }
    QString address() const { return m_server->address(); }
    // The lines of the calls answered so far.
    QStringList log()
    {
        // The flush comes before the lock because the queue's callback takes the same mutex;
        // waiting for it with the mutex held would block both.
        m_queue->flush();
        std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    // The mutex and the list are declared first so that they are destroyed last, after the queue
    // and the server whose callback uses them.
    std::mutex m_mutex;
    QStringList m_log;
    std::shared_ptr<appserver::LogQueue> m_queue;
    std::unique_ptr<HttpServer> m_server;
    std::thread m_thread;
};

// Sends raw bytes, waits up to `wait` for the server's answer and returns it.
QByteArray exchange(int port, const QByteArray &bytes, int waitMs)
{
    // Returns an empty answer when the connection fails, which the callers then see as status 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return QByteArray();
    }
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. With MSG_NOSIGNAL, writing to a
        // connection the server has closed returns an error instead of raising SIGPIPE, which
        // would end the test program.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may stop reading early; its answer still counts
        sent += n;
    }
    QByteArray answer;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    // The wait starts anew for each piece received, so it limits the silence between pieces and
    // not the whole exchange. A server that keeps the connection open costs one full wait at the
    // end.
    while (::poll(&p, 1, waitMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value a reset; either way, what has arrived so
        // far is returned.
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

// A connection to the server from another loopback address, so that the
// limits per address of the peers it stands for leave 127.0.0.1 alone.
int connectFrom(const char *source, int port)
{
    // On success the caller owns the descriptor and must close it; on failure it is closed here
    // and -1 is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding before connecting fixes the source address. The port in it was left at zero, so the
    // system chooses one and many connections can share the address.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed `fd` (after an answer or none) within `waitMs`.
bool closedByServer(int fd, int waitMs)
{
    // The end is fixed once, on a clock that never jumps, so a server that keeps sending cannot
    // stretch the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Time running out means the connection is still open. The descriptor is left for the
        // caller to close in both outcomes.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
        // Whatever the server sends is read and dropped, since a close becomes visible only after
        // the data before it has been read.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
}

// "HTTP/1.1 " takes nine characters, so the status starts at index 9. An empty or cut answer gives
// 0, which equals no status a test expects.
int statusOf(const QByteArray &response)
{
    // "HTTP/1.1 431 ..."
    return response.mid(9, 3).toInt();
}

// Takes the error object from the body, past the four bytes of the blank line. An answer with no
// JSON in it gives an empty object, and the message compared with it then fails.
QJsonObject errorOf(const QByteArray &response)
{
    const qsizetype body = response.indexOf("\r\n\r\n");
    return QJsonDocument::fromJson(response.mid(body + 4))
        .object()
        .value(QStringLiteral("error"))
        .toObject();
}

// The body comes from the protocol's own encoder, so the tests that write raw requests send the
// same login as a real client.
QString loginBody()
{
    return QString::fromUtf8(QJsonDocument(protocol::encode(protocol::LoginRequest{
                                               QStringLiteral("prueba"), QStringLiteral("ANA"),
                                               ServerFixture::kPassword}))
                                 .toJson(QJsonDocument::Compact));
}

// The server still answers and serves a whole login.
void stillServing(RunningServer &server)
{
    // A failed check in here leaves only this function, but Qt Test still marks the running test
    // as failed.
    httplib::Client http("127.0.0.1", server.port());
    const auto health = http.Get("/health");
    QVERIFY(health);
    QCOMPARE(health->status, 200);
    QCOMPARE(health->body, std::string(R"({"status":"ok"})"));
    // A new client, and so a new connection: the login goes through /rpc, which the health request
    // does not touch.
    Client client(std::make_shared<HttpTransport>(server.address(), false));
    QCOMPARE(client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword)
                 .account.code,
             QStringLiteral("ANA"));
}

} // namespace

// Only the fixture is kept between init and cleanup. A server belongs to the test that needs it,
// because each one sets different limits.
class TestHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void badInput_data();
    void badInput();
    void boundedRequests_data();
    void boundedRequests();
    void slowPeers_data();
    void slowPeers();
    void connectionsPerAddress();
    void fullServerMakesRoom();
    void evictionsInARow();
    void stopIsBounded();
    void signOnsAreThrottled_data();
    void signOnsAreThrottled();
    void wrongPasswordsDoNotSlowSignedOnUsers();
    void oneAccountsStatementsLeaveWorkersToOthers();
    void oneLogLinePerCallWithoutSecrets();
    void binaryRowsOnlyForWhoAsks_data();
    void binaryRowsOnlyForWhoAsks();
    void https();
    void httpsAfterTheServerClosedAnIdleConnection();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestHttp::init()
{
    m_fixture = std::make_unique<ServerFixture>();
}

void TestHttp::cleanup()
{
    m_fixture.reset();
}

// The status tells the kinds of error apart: 400 for a request of the wrong shape, 401 for its
// session, 404 for a name or path that does not exist, 413 for size and 422 for a value that does
// not fit its declared type.
void TestHttp::badInput_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body"); // "<token>" stands for a valid session token
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // An empty part matches any text; the test still asks that there be a message.
    QTest::addColumn<QString>("message"); // a part of it
    // Refused before it reaches the protocol: the connection is closed.
    QTest::addColumn<bool>("closes");

    const QString rpc = QStringLiteral("/rpc");
    QTest::newRow("malformed JSON")
        << "POST" << rpc << "{\"request\": \"login\"" << 400 << "bad_request"
        << "La solicitud no es JSON válido" << true;
    QTest::newRow("JSON that is no object")
        << "POST" << rpc << "[\"login\"]" << 400 << "bad_request"
        << "La solicitud debe ser un objeto JSON." << true;
    // An object that parses has reached the protocol, so its errors are ordinary answers and the
    // connection stays open.
    QTest::newRow("no request name") << "POST" << rpc << "{}" << 400 << "bad_request"
                                     << "" << false;
    QTest::newRow("unknown request")
        << "POST" << rpc << R"({"request": "borrar"})" << 400 << "bad_request"
        << "Solicitud desconocida «borrar»." << false;
    QTest::newRow("unknown provider")
        << "POST" << rpc << R"({"request": "fetch", "session": "<token>", "provider": "DtsPNada"})"
        << 404 << "not_found"
        << "no tiene el proveedor «DtsPNada»" << false;
    QTest::newRow("unknown method")
        << "POST" << rpc
        << R"({"request": "call", "session": "<token>", "method": "Formatear", "args": []})" << 404
        << "not_found"
        << "no tiene el método «Formatear»" << false;
    QTest::newRow("provider of the wrong type")
        << "POST" << rpc << R"({"request": "fetch", "session": "<token>", "provider": 7})" << 400
        << "bad_request"
        << "" << false;
    QTest::newRow("parameters of the wrong type")
        << "POST" << rpc
        << R"({"request": "fetch", "session": "<token>", "provider": "DtsPTemporal",
               "commandText": "SELECT 1", "params": "todos"})"
        << 400 << "bad_request"
        << "" << false;
    // The request is well formed and "uno" is a valid JSON string; it only fails to be a smallint,
    // hence 422 where the two cases above get 400.
    QTest::newRow("value of the wrong type")
        << "POST" << rpc
        << R"({"request": "fetch", "session": "<token>", "provider": "DtsPTemporal",
               "commandText": "SELECT :a AS a",
               "params": [{"name": "a", "type": "smallint", "value": "uno"}]})"
        << 422 << "invalid"
        << "" << false;
    QTest::newRow("change identifier that is no UUID")
        << "POST" << rpc << R"({"request": "apply", "session": "<token>", "provider": "DtsPNmParpu",
               "change": {"kind": "delete", "fields": [], "original": []}, "changeId": "7"})"
        << 400 << "bad_request"
        << "" << false;
    // A session left out and an empty one get the same answer, that none is open.
    QTest::newRow("missing session token")
        << "POST" << rpc << R"({"request": "fetch", "provider": "DtsEmpresas"})" << 401 << "session"
        << "No hay una sesión abierta; inicie sesión de nuevo." << false;
    QTest::newRow("empty session token")
        << "POST" << rpc << R"({"request": "fetch", "session": "", "provider": "DtsEmpresas"})"
        << 401 << "session"
        << "No hay una sesión abierta; inicie sesión de nuevo." << false;
    // Still 401, but with another message: a session was named, and it is not a valid one or has
    // expired.
    QTest::newRow("forged session token")
        << "POST" << rpc
        << R"({"request": "fetch", "session": "q3vX0sGz1bq4YcJ9nWw5oT2uE8rA6pKdLmN7hFiVjCy", "provider": "DtsEmpresas"})"
        << 401 << "session"
        << "La sesión no es válida o expiró; inicie sesión de nuevo." << false;
    // The name alone has 70 * 1024 = 71680 letters, more than the 65536 bytes the test allows for
    // the whole body.
    QTest::newRow("oversized body")
        << "POST" << rpc
        << QStringLiteral("{\"request\": \"login\", \"user\": \"%1\"}")
               .arg(QString(70 * 1024, QLatin1Char('A')))
        << 413 << "bad_request"
        << "La solicitud supera el tamaño máximo de 65536 bytes." << true;
    QTest::newRow("unknown path") << "POST"
                                  << "/admin"
                                  << "{}" << 404 << "not_found"
                                  << "Dirección desconocida: las solicitudes van por POST a /rpc."
                                  << true;
    QTest::newRow("protocol path with GET") << "GET" << rpc << "" << 404 << "not_found"
                                            << "Dirección desconocida" << true;
    // A number where text belongs is an error of shape, so it gets 400 and not the 401 of a
    // session that is not valid.
    QTest::newRow("session of the wrong kind")
        << "POST" << rpc << R"({"request": "fetch", "session": 5, "provider": "DtsEmpresas"})"
        << 400 << "bad_request"
        << "" << false;
    // The message must name the field that is missing, so that whoever wrote the client can find
    // it.
    QTest::newRow("login without a database")
        << "POST" << rpc << R"({"request": "login", "user": "ANA", "password": "x"})" << 400
        << "bad_request"
        << "database" << false;
}

void TestHttp::badInput()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, closes);

    HttpServer::Options options;
    // 64 * 1024 = 65536, the figure that the message about an oversized body repeats.
    options.maxBodyBytes = 64 * 1024;
    RunningServer server(*m_fixture, options);
    // A token is valid only for the server that issued it, and each case starts its own. The table
    // therefore holds a marker, and the sign-on happens here.
    if (body.contains(QLatin1String("<token>"))) {
        HttpTransport transport(server.address(), false);
        const QString token = transport.send(QJsonDocument::fromJson(loginBody().toUtf8()).object())
                                  .value(QStringLiteral("session"))
                                  .toString();
        QVERIFY(!token.isEmpty());
        body.replace(QLatin1String("<token>"), token);
    }

    httplib::Client http("127.0.0.1", server.port());
    // A client that keeps its connection, so that the server's closing shows.
    http.set_keep_alive(true);
    const httplib::Result res =
        method == QLatin1String("GET")
            ? http.Get(path.toStdString())
            : http.Post(path.toStdString(), body.toStdString(), "application/json");
    // The result is empty when no answer arrived, and reading a status from it would then be
    // invalid.
    QVERIFY(res);
    QCOMPARE(res->status, status);
    // Checked for every case, so the refusals made before the protocol also have to answer in
    // JSON.
    QCOMPARE(QString::fromStdString(res->get_header_value("Content-Type")),
             QStringLiteral("application/json; charset=utf-8"));
    const QJsonObject error = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                  .object()
                                  .value(QStringLiteral("error"))
                                  .toObject();
    QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
    const QString text = error.value(QStringLiteral("message")).toString();
    QVERIFY(!text.isEmpty());
    QVERIFY2(text.contains(message), qPrintable(text));
    // Compared both ways: the header must be there when the request never reached the protocol and
    // must be absent when it did.
    QCOMPARE(res->get_header_value("Connection") == "close", closes);
    stillServing(server);
}

void TestHttp::boundedRequests_data()
{
    // The requests are given as raw bytes because an HTTP library would not send most of them:
    // broken lengths, heads without an end, bodies cut short.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Refused as soon as the head is read, long before the request's time
    // runs out.
    QTest::addColumn<bool>("atOnce");

    // Each of the 600 lines takes 55 to 57 bytes, about 34,000 in all, which is twice the limit of
    // 16384.
    QByteArray headers = "POST /rpc HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 600; ++i)
        headers += "X-Relleno-" + QByteArray::number(i) + ": " + QByteArray(40, 'r') + "\r\n";
    QTest::newRow("headers beyond the limit")
        << headers + "\r\n"
        << 431 << "Las cabeceras de la solicitud superan el máximo de 16384 bytes." << true;
    // 200 bytes are declared and ten are sent, so only the deadline can end the request.
    QTest::newRow("body that never arrives")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 200\r\n\r\n{\"request\"")
        << 408 << "La solicitud no llegó completa en 1 segundo." << false;
    // The blank line that closes the head is left out, so the server keeps waiting for more
    // headers.
    QTest::newRow("headers that never end")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nX-Uno: 1\r\n") << 408
        << "La solicitud no llegó completa en 1 segundo." << false;
    // The five bytes are valid JSON but no object. The 400 that follows the interim answer
    // therefore shows that the body was read and parsed.
    QTest::newRow("body awaited after 100 Continue")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                      "Content-Length: 5\r\n\r\n[1,2]")
        << 400 << "La solicitud debe ser un objeto JSON." << true;
    // One byte of the body is sent; the declared number alone has to be enough for the refusal.
    QTest::newRow("declared body beyond the limit")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n{") << 413
        << "La solicitud supera el tamaño máximo de 65536 bytes." << true;
    const QString badLength =
        QStringLiteral("La longitud declarada de la solicitud (Content-Length) no es válida.");
    QTest::newRow("negative body length")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n{}") << 400
        << badLength << true;
    // A length that wrapped round or was cut off at 64 bits could look acceptable, so it must be
    // refused as a number.
    QTest::newRow("body length beyond 64 bits")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: "
                      "99999999999999999999999\r\n\r\n{}")
        << 400 << badLength << true;
    // No length is declared, so the server has to count as it reads. 0x8000 is 32768, and two such
    // chunks make exactly 65536, still within the limit; the 16 bytes of the third go over it. The
    // closing chunk is never sent.
    QTest::newRow("chunked body beyond the limit")
        << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n") +
               "8000\r\n" + QByteArray(0x8000, ' ') + "\r\n" + "8000\r\n" +
               QByteArray(0x8000, ' ') + "\r\n" + "10\r\n" + QByteArray(0x10, ' ') + "\r\n"
        << 413 << "La solicitud supera el tamaño máximo de 65536 bytes." << true;
}

void TestHttp::boundedRequests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, atOnce);
    HttpServer::Options options;
    options.maxBodyBytes = 64 * 1024;
    // With 30 seconds allowed, an answer within 10 cannot have come from the deadline. The other
    // cases wait for it, and their message names the 1 second set here.
    options.requestTimeout = std::chrono::seconds(atOnce ? 30 : 1);
    RunningServer server(*m_fixture, options);
    QElapsedTimer took;
    took.start();
    // Four seconds of silence are more than the 1 second deadline needs, so the 408 arrives within
    // the wait.
    QByteArray response = exchange(server.port(), bytes, atOnce ? 10000 : 4000);
    // A client that asks is told to send its body first.
    QCOMPARE(response.startsWith("HTTP/1.1 100 Continue\r\n\r\n"), bytes.contains("100-continue"));
    // The interim answer has its own status line and blank line. It is cut off so that statusOf
    // and errorOf read the final answer.
    if (bytes.contains("100-continue"))
        response = response.mid(response.indexOf("\r\n\r\n") + 4);
    if (atOnce)
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(statusOf(response) == status, response.constData());
    QVERIFY2(errorOf(response).value(QStringLiteral("message")).toString() == message,
             response.constData());
    stillServing(server);
}

void TestHttp::slowPeers_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("first");  // what each peer sends on connecting
    QTest::addColumn<QByteArray>("repeat"); // and then every 300 ms

    // Nothing is sent at all, so not even a head begins; the peer only occupies a connection.
    QTest::newRow("idle") << false << QByteArray() << QByteArray();
    QTest::newRow("one header line at a time")
        << false << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\n") << QByteArray("X-Uno: 1\r\n");
    // At one byte every 300 ms, 5000 bytes would take 25 minutes.
    QTest::newRow("body a byte at a time")
        << false << QByteArray("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n")
        << QByteArray(" ");
    // The server expects a handshake that never starts, so the handshake's own deadline has to end
    // the wait.
    QTest::newRow("TLS without a ClientHello") << true << QByteArray() << QByteArray();
}

// Many slow or silent peers hold no thread: a client that signs on and reads
// meanwhile is served at once, and each peer is let go when its deadline
// passes.
void TestHttp::slowPeers()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, repeat);
    // Far more than the two workers of the server, so peers that each held one would leave none
    // for the client.
    constexpr int kPeers = 150;

    QTemporaryDir dir;
    HttpServer::Options options;
    // Raised to admit all the peers, since they share one address and would otherwise be closed
    // for being too many.
    options.connectionsPerAddress = kPeers;
    // Two and three seconds, short enough for the closings to be seen within the six seconds
    // waited below.
    options.handshakeTimeout = std::chrono::seconds(2);
    options.headTimeout = std::chrono::seconds(2);
    options.requestTimeout = std::chrono::seconds(3);
    // The files have to be written before the server is built with their paths.
    if (tls) {
        options.tlsCertificate = dir.filePath(QStringLiteral("servidor.pem"));
        options.tlsKey = dir.filePath(QStringLiteral("servidor.key"));
        writeCertificate(options.tlsCertificate, options.tlsKey);
    }
    RunningServer server(*m_fixture, options);

    std::vector<int> peers;
    for (int i = 0; i < kPeers; ++i) {
        const int fd = connectFrom("127.0.0.2", server.port());
        QVERIFY(fd >= 0);
        peers.push_back(fd);
        if (!first.isEmpty())
            ::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL);
    }

    HttpTransport::Options quick;
    quick.callTimeout = std::chrono::seconds(5);
    // This stays empty without TLS. With it, the server's own certificate is what the client
    // checks against.
    quick.caFile = options.tlsCertificate;
    // The client runs on a thread of its own so that this one can keep feeding the peers
    // meanwhile. An exception thrown in it comes out of served.get() below.
    auto served = std::async(std::launch::async, [&] {
        QElapsedTimer took;
        took.start();
        Client client(std::make_shared<HttpTransport>(
            QStringLiteral("127.0.0.1:%1").arg(server.port()), tls, quick));
        client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
        const int rows = int(client.fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size());
        return std::pair{rows, took.elapsed()};
    });
    // The wait for the client is also the 300 ms pause between two rounds of sending.
    while (served.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready) {
        for (const int fd : peers) {
            if (!repeat.isEmpty())
                ::send(fd, repeat.constData(), size_t(repeat.size()), MSG_NOSIGNAL);
        }
    }
    const auto [rows, elapsed] = served.get();
    qInfo("sign-on and read with %d slow peers: %lld ms", kPeers, elapsed);
    QCOMPARE(rows, 3);
    // Well within its 5 seconds, which a server with a thread per peer does
    // not manage.
    QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));

    // The deadlines let every peer go.
    int closed = 0;
    // The deadlines of the peers run side by side, so the wait for the first covers most of the
    // others, and the 150 waits do not add up.
    for (const int fd : peers) {
        closed += closedByServer(fd, 6000) ? 1 : 0;
        ::close(fd);
    }
    QCOMPARE(closed, kPeers);
    // stillServing speaks plain HTTP, which this server does not answer when it has a certificate.
    if (!tls)
        stillServing(server);
}

// One address may hold only so many connections; the rest are closed at
// once and other addresses are served as before.
void TestHttp::connectionsPerAddress()
{
    HttpServer::Options options;
    options.connectionsPerAddress = 8;
    RunningServer server(*m_fixture, options);
    std::vector<int> peers;
    // Twenty connections against a limit of 8: the server keeps 8 and must close the other 12.
    for (int i = 0; i < 20; ++i) {
        const int fd = connectFrom("127.0.0.2", server.port());
        QVERIFY(fd >= 0);
        peers.push_back(fd);
    }
    int closed = 0;
    // Only the number is checked, not which ones were closed. An open connection costs the full
    // 300 ms, a closed one almost nothing.
    for (const int fd : peers)
        closed += closedByServer(fd, 300) ? 1 : 0;
    QCOMPARE(closed, 12);
    stillServing(server);
    for (const int fd : peers)
        ::close(fd);
    // The slots of closed connections are free again (once the server has
    // seen them close).
    bool admitted = false;
    // The server learns of the closings in its own time, so the new connection may be refused at
    // first and is tried up to ten times.
    for (int attempt = 0; attempt < 10 && !admitted; ++attempt) {
        const int again = connectFrom("127.0.0.2", server.port());
        admitted = !closedByServer(again, 300);
        ::close(again);
    }
    QVERIFY(admitted);
}

// With every slot taken by connections that send nothing, a newcomer is
// served: the address holding the most gives up its longest waiting one.
void TestHttp::fullServerMakesRoom()
{
    HttpServer::Options options;
    // Two connections from one address and six from another fill the eight places. Neither address
    // reaches its own limit, so only the total can act.
    options.connections = 8;
    options.connectionsPerAddress = 8;
    RunningServer server(*m_fixture, options);
    std::vector<int> few, many;
    for (int i = 0; i < 2; ++i)
        few.push_back(connectFrom("127.0.0.3", server.port()));
    for (int i = 0; i < 6; ++i)
        many.push_back(connectFrom("127.0.0.2", server.port()));
    // Each check waits 100 ms and finds the connection open, which shows that all eight were
    // admitted before the newcomer arrives.
    for (const int fd : few)
        QVERIFY(fd >= 0 && !closedByServer(fd, 100));
    for (const int fd : many)
        QVERIFY(fd >= 0 && !closedByServer(fd, 100));
    const QByteArray answer = exchange(server.port(),
                                       "GET /health HTTP/1.1\r\nHost: x\r\n"
                                       "Connection: close\r\n\r\n",
                                       2000);
    QCOMPARE(statusOf(answer), 200);
    int closed = 0;
    for (const int fd : many)
        closed += closedByServer(fd, 300) ? 1 : 0;
    // One of the six had to go, and exactly one; the address with two keeps both.
    QCOMPARE(closed, 1);
    for (const int fd : few)
        QVERIFY(!closedByServer(fd, 100));
    for (const int fd : few)
        ::close(fd);
    for (const int fd : many)
        ::close(fd);
}

// Room made again and again while the connections closed close on other
// loops: every newcomer is served, and the server still stops.
void TestHttp::evictionsInARow()
{
    HttpServer::Options options;
    options.connections = 8;
    // Far above the eight connections in use, so the limit per address plays no part and room is
    // made only for the total.
    options.connectionsPerAddress = 200;
    RunningServer server(*m_fixture, options);
    std::vector<int> idle;
    // Brings the idle connections back to eight, the server's total. A failed check inside leaves
    // only the lambda.
    const auto refill = [&] {
        while (idle.size() < 8) {
            const int fd = connectFrom("127.0.0.2", server.port());
            QVERIFY(fd >= 0);
            idle.push_back(fd);
        }
    };
    refill();
    // The last to arrive is still open after 100 ms, so the refill did not go over the total.
    QVERIFY(!closedByServer(idle.back(), 100));
    // Each round opens a ninth connection and so forces one eviction; sixty of them leave many
    // chances for a closing to overlap with the next arrival.
    for (int i = 0; i < 60; ++i) {
        const QByteArray answer = exchange(server.port(),
                                           "GET /health HTTP/1.1\r\nHost: x\r\n"
                                           "Connection: close\r\n\r\n",
                                           2000);
        QVERIFY2(statusOf(answer) == 200, qPrintable(QStringLiteral("newcomer %1").arg(i)));
        // The one closed for it (and any a refill closed), replaced, so
        // that the next newcomer finds one waiting again.
        bool someClosed = false;
        // One pass over eight open connections takes about 40 ms, so forty passes allow some 1.6
        // seconds for the closing to be seen.
        for (int wait = 0; wait < 40 && !someClosed; ++wait) {
            for (auto it = idle.begin(); it != idle.end();) {
                if (closedByServer(*it, 5)) {
                    ::close(*it);
                    // erase returns the element that follows, so the iterator moves forward only
                    // in the other branch. The pass goes on to the end, which also collects a
                    // second closed connection.
                    it = idle.erase(it);
                    someClosed = true;
                } else {
                    ++it;
                }
            }
        }
        QVERIFY2(someClosed, qPrintable(QStringLiteral("newcomer %1").arg(i)));
        refill();
    }
    for (const int fd : idle)
        ::close(fd);
}

// A stop waits for the calls under way at most its time-out: a peer that
// does not read its large answer is let go then, not at the write deadline.
void TestHttp::stopIsBounded()
{
    HttpServer::Options options;
    // Half a second, far below the 10 seconds accepted at the end and the 30 of the write
    // deadline, so the result tells which of them applied.
    options.stopTimeout = std::chrono::milliseconds(500);
    // Held by pointer so that the test can destroy the server at a chosen moment and time it.
    auto server = std::make_unique<RunningServer>(*m_fixture, options);
    // With "Connection: close" the exchange ends with the answer instead of waiting out the 5
    // seconds. The length counts the UTF-8 bytes, not the characters.
    const QByteArray login = exchange(server->port(),
                                      "POST /rpc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                      "Content-Length: " +
                                          QByteArray::number(loginBody().toUtf8().size()) +
                                          "\r\n\r\n" + loginBody().toUtf8(),
                                      5000);
    const QString token =
        protocol::decodeLoginAnswer(
            QJsonDocument::fromJson(login.mid(login.indexOf("\r\n\r\n") + 4)).object())
            .token;
    QVERIFY2(!token.isEmpty(), login.constData());
    // 90000 rows with 150 digits each make more than 13 MB, far more than the socket buffers
    // between the two sides can hold.
    const QByteArray fetch =
        QJsonDocument(protocol::encode(protocol::FetchRequest{
                          token,
                          QStringLiteral("DtsPTemporal"),
                          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                         "FROM n WHERE i < 90000) SELECT i, printf('%0150d', i) "
                                         "AS t FROM n"),
                          {}}))
            .toJson(QJsonDocument::Compact);
    // A small window, so that the answer waits in the server.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The receive buffer has to be set before connecting, because the window offered to the server
    // depends on it.
    const int window = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(server->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    const QByteArray request =
        "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(fetch.size()) +
        "\r\n\r\n" + fetch;
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
             ssize_t(request.size()));
    pollfd p{fd, POLLIN, 0};
    // poll reports the data but does not read it. The call is then certainly under way, and the
    // server cannot finish sending.
    QCOMPARE(::poll(&p, 1, 10000), 1); // the answer began
    QElapsedTimer took;
    took.start();
    // Runs the destructor, so the time covers both the stop and the end of the serving thread.
    server.reset();
    // The write deadline is 30 seconds.
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    ::close(fd);
}

void TestHttp::signOnsAreThrottled_data()
{
    QTest::addColumn<QStringList>("wrong"); // accounts signed on to with a wrong password
    QTest::addColumn<bool>("perAccount");

    // Three spellings of one account: they reach its limit of 3 only if case and surrounding
    // blanks are ignored when failures are counted.
    QTest::newRow("one account") << QStringList{"ANA", "ana", " ANA "} << true;
    // One failure for each of three accounts, so only the count kept for the address reaches 3.
    QTest::newRow("one address") << QStringList{"PEDRO", "JUAN", "MARIA"} << false;
}

// Past a few failures a sign-on must wait, and while it waits even the right
// password is refused, without being checked.
void TestHttp::signOnsAreThrottled()
{
    QFETCH(QStringList, wrong);
    QFETCH(bool, perAccount);
    HttpServer::Options options;
    // The limit not being tested is set to 100, out of reach, so that the refusal can only come
    // from the other one.
    options.throttle.freeFailuresPerAccount = perAccount ? 3 : 100;
    options.throttle.freeFailuresPerAddress = perAccount ? 100 : 3;
    // A wait of 1.5 seconds is announced to the user as 2, rounded up, as the expected messages
    // below show.
    options.throttle.firstDelay = std::chrono::milliseconds(1500);
    RunningServer server(*m_fixture, options);
    // Each attempt uses a new client and a new connection, so the failures cannot be counted by
    // connection. The outcome comes back as text: the error's message, or ok.
    const auto signOn = [&](const QString &user, const QString &password) {
        Client client(std::make_shared<HttpTransport>(server.address(), false));
        try {
            client.login(QStringLiteral("prueba"), user, password);
        } catch (const RemoteError &e) {
            return e.message();
        }
        return QStringLiteral("ok");
    };
    // The three failures within the allowance get the ordinary answer; only the attempt after them
    // has to wait.
    for (const QString &user : wrong)
        QCOMPARE(signOn(user, QStringLiteral("otra clave")),
                 QStringLiteral("Usuario o contraseña incorrectos"));
    // The password is right this time, so the refusal can only come from the wait.
    QCOMPARE(signOn(QStringLiteral("ANA"), ServerFixture::kPassword),
             QStringLiteral("Demasiados intentos fallidos de inicio de sesión; espere 2 segundos "
                            "e intente de nuevo."));
    // Another account is not held back by one account's failures.
    QCOMPARE(signOn(QStringLiteral("LUIS"), ServerFixture::kPassword),
             perAccount ? QStringLiteral("ok")
                        : QStringLiteral("Demasiados intentos fallidos de inicio de sesión; "
                                         "espere 2 segundos e intente de nuevo."));
    // A little more than the 1500 ms of the delay, after which the same sign-on is accepted.
    QTest::qWait(1600);
    QCOMPARE(signOn(QStringLiteral("ANA"), ServerFixture::kPassword), QStringLiteral("ok"));
    QVERIFY(server.log().last().contains(QLatin1String(" ANA login - ok ")));
}

// Password checks have workers of their own: a flood of wrong passwords
// leaves signed-on users their speed.
void TestHttp::wrongPasswordsDoNotSlowSignedOnUsers()
{
    // The password of this account is hashed at the Interactive cost, so each wrong guess keeps a
    // password worker busy for a while.
    appserver::Accounts(m_fixture->db())
        .add(QStringLiteral("LENTO"), QStringLiteral("Cuenta lenta"), QStringLiteral("U"),
             ServerFixture::kPassword, appserver::HashCost::Interactive);
    HttpServer::Options options;
    // With the throttle on, most guesses would soon be refused without a check, and there would be
    // no load to measure against.
    options.throttle.enabled = false;
    RunningServer server(*m_fixture, options);
    Client user(std::make_shared<HttpTransport>(server.address(), false));
    // The user signs on before the flood starts, because a sign-on would itself queue behind the
    // guesses.
    user.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);

    // Read by the sixteen threads while this one sets it, hence atomic.
    std::atomic<bool> done{false};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 16; ++i) {
        guessers.emplace_back([&] {
            Client guesser(std::make_shared<HttpTransport>(server.address(), false));
            while (!done) {
                // Each of these logins is expected to fail. The exception has to be caught here,
                // since one that leaves a thread's function terminates the program.
                try {
                    guesser.login(QStringLiteral("prueba"), QStringLiteral("LENTO"),
                                  QStringLiteral("otra clave"));
                } catch (const RemoteError &) {
                }
            }
        });
    }
    // Gives the guessers time to fill the queue of password checks before the first call is timed.
    QTest::qWait(300);
    QList<qint64> times;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(user.fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size(), 3);
        times.append(timer.elapsed());
    }
    // The threads leave their loops only once this is set, so it has to come before the joins.
    done = true;
    for (std::thread &t : guessers)
        t.join();
    // After sorting fifteen times, index 7 is the median. One call delayed by the machine itself
    // then does not fail the test.
    std::sort(times.begin(), times.end());
    qInfo("a signed-on user's call during 16 sign-on floods: median %lld ms, slowest %lld ms",
          times[7], times.last());
    // A password check takes about 70 ms; queued behind 16 of them a call
    // would take half a second.
    QVERIFY2(times[7] < 150, qPrintable(QString::number(times[7])));
}

// Statements of an account beyond its places wait without a worker: another
// account is served while the first one's long statements run one by one.
void TestHttp::oneAccountsStatementsLeaveWorkersToOthers()
{
    // A copy of the fixture's settings: one statement at a time for each account, and 1.5 seconds
    // for each statement.
    appserver::ServerSettings settings = m_fixture->settings();
    settings.statementsPerAccount = 1;
    settings.statementTimeout = std::chrono::milliseconds(1500);
    RunningServer server(settings, {}); // two workers
    // The recursion has no end condition, so the count never finishes and only the time-out ends
    // the statement.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
    std::vector<std::future<QString>> long_;
    for (int i = 0; i < 3; ++i) {
        // The lambda refers to the server and the statement. Both outlive it, because a future
        // from std::async waits for its task when destroyed, and the list of futures is destroyed
        // first.
        long_.push_back(std::async(std::launch::async, [&] {
            Client client(std::make_shared<HttpTransport>(server.address(), false));
            client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
            try {
                client.fetch(QStringLiteral("DtsPTemporal"), endless);
            } catch (const RemoteError &e) {
                return e.message();
            }
            return QString();
        }));
    }
    Client other(std::make_shared<HttpTransport>(server.address(), false));
    other.login(QStringLiteral("prueba"), QStringLiteral("LUIS"), ServerFixture::kPassword);
    // Lets the first long statement start and the other two queue up before the other account is
    // timed.
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(other.fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size(), 3);
    // Less than half of the 1.5 seconds one statement runs, so the answer was not held up until a
    // long one ended.
    QVERIFY2(timer.elapsed() < 700, qPrintable(QString::number(timer.elapsed())));
    // get() waits for each statement in turn. All three must end by the time-out, including those
    // that first had to wait for their place.
    for (auto &f : long_)
        QCOMPARE(f.get(), QStringLiteral("La consulta tardó más de 1.5 segundos y se canceló."));
}

void TestHttp::oneLogLinePerCallWithoutSecrets()
{
    RunningServer server(*m_fixture, {});
    Client client(std::make_shared<HttpTransport>(server.address(), false));
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    // The statement names a column and the parameter carries a value, two things that the log must
    // not repeat.
    const DataPacket rows =
        client.fetch(QStringLiteral("DtsPNmConse"),
                     QStringLiteral("SELECT nom_conc FROM nm_conce WHERE nom_conc = :nombre"),
                     {Param{QStringLiteral("nombre"), FieldType::String, ParamDirection::Input,
                            QStringLiteral("Horas extras")}});
    QCOMPARE(rows.rows.size(), 1);
    QList<CallArgument> args;
    QVERIFY_THROWS_EXCEPTION(RemoteError, client.call(QStringLiteral("Desconocido"), args));
    // The wrong password begins like the parameter's value, so the search for "Horas" below covers
    // them both.
    Client intruder(std::make_shared<HttpTransport>(server.address(), false));
    QVERIFY_THROWS_EXCEPTION(RemoteError,
                             intruder.login(QStringLiteral("prueba"), QStringLiteral("ANA"),
                                            QStringLiteral("Horas extras 2")));

    const QStringList log = server.log();
    // Four calls were made, two accepted and two refused, and each must have left one line, in
    // order.
    QCOMPARE(log.size(), 4);
    // A dash stands where there is nothing to say: a login has no target, and a failed one has no
    // account, so the name tried does not appear. The blanks at both ends make the match cover
    // whole words.
    const QStringList expected{QStringLiteral(" ANA login - ok "),
                               QStringLiteral(" ANA fetch DtsPNmConse ok "),
                               QStringLiteral(" ANA call Desconocido not_found "),
                               QStringLiteral(" - login - unauthorized ")};
    for (int i = 0; i < log.size(); ++i) {
        QVERIFY2(log[i].contains(expected[i]), qPrintable(log[i]));
        // time, address, account, request, target, outcome, duration
        const QStringList words = log[i].split(QLatin1Char(' '));
        // Exactly seven words also means that no part may contain a blank of its own.
        QCOMPARE(words.size(), 7);
        QVERIFY2(QDateTime::fromString(words[0], Qt::ISODateWithMs).isValid(),
                 qPrintable(words[0]));
        QCOMPARE(words[1], QStringLiteral("127.0.0.1"));
        QVERIFY2(words[6].endsWith(QLatin1String("ms")), qPrintable(words[6]));
        QVERIFY(!log[i].contains(QLatin1String("clave")));
        QVERIFY(!log[i].contains(QLatin1String("Horas")));
        QVERIFY(!log[i].contains(QLatin1String("nom_conc")));
    }
}

void TestHttp::binaryRowsOnlyForWhoAsks_data()
{
    QTest::addColumn<QString>("accept");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("contentType");

    const QString json = QStringLiteral("application/json; charset=utf-8");
    const QString rows = QString::fromLatin1(wire::kRowsMediaType);
    QTest::newRow("no Accept") << QString() << "DtsEmpresas" << json;
    // Accepting anything is not asking for binary rows: those have to be named.
    QTest::newRow("anything, as curl says") << "*/*"
                                            << "DtsEmpresas" << json;
    QTest::newRow("JSON") << "application/json"
                          << "DtsEmpresas" << json;
    QTest::newRow("binary rows") << rows + ", application/json"
                                 << "DtsEmpresas" << rows;
    // Media types are compared without regard to case, and a weight above zero still counts as
    // asking.
    QTest::newRow("in other letters, with a weight") << "Application/VND.Vandra.Rows;q=0.9"
                                                     << "DtsEmpresas" << rows;
    // In HTTP a weight of zero says that the type is not acceptable, so naming it this way must
    // not bring binary rows.
    QTest::newRow("refused with a weight of zero") << rows + ";q=0"
                                                   << "DtsEmpresas" << json;
    // Binary rows were asked for, but the provider does not exist, and an error has no rows to
    // encode.
    QTest::newRow("an error stays JSON") << rows << "NoSuchProvider" << json;
}

void TestHttp::binaryRowsOnlyForWhoAsks()
{
    QFETCH(QString, accept);
    QFETCH(QString, provider);
    QFETCH(QString, contentType);
    RunningServer server(*m_fixture, {});
    // httplib is used here because the test needs to choose the Accept header itself.
    httplib::Client http("127.0.0.1", server.port());
    const auto login = http.Post("/rpc", loginBody().toStdString(), "application/json");
    QVERIFY(login && login->status == 200);
    const QString token = QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                              .object()
                              .value(QStringLiteral("session"))
                              .toString();
    const std::string fetch =
        QJsonDocument(protocol::encode(protocol::FetchRequest{token, provider, QString(), {}}))
            .toJson(QJsonDocument::Compact)
            .toStdString();
    httplib::Headers headers;
    if (!accept.isEmpty())
        headers.emplace("Accept", accept.toStdString());
    const auto answer = http.Post("/rpc", headers, fetch, "application/json");
    QVERIFY(answer);
    QCOMPARE(QString::fromStdString(answer->get_header_value("Content-Type")), contentType);
    // The same request without the test's header gives the answer to compare with; asking for
    // another form must not change the status.
    const auto plain = http.Post("/rpc", fetch, "application/json");
    QVERIFY(plain);
    QCOMPARE(answer->status, plain->status);
    // Where JSON is expected the two bodies must be identical, and there is nothing to decode.
    if (contentType != QLatin1String(wire::kRowsMediaType)) {
        QCOMPARE(answer->body, plain->body);
        return;
    }
    // The same rows as the JSON answer delivers, and what the client reads.
    const DataPacket binary =
        wire::decodePacketRows(QByteArrayView(answer->body.data(), qsizetype(answer->body.size())));
    const DataPacket json = protocol::decodeFetchAnswer(
        QJsonDocument::fromJson(QByteArray::fromStdString(plain->body)).object());
    QCOMPARE(binary.rows.size(), 3);
    QCOMPARE(binary.rows, json.rows);
    Client client(std::make_shared<HttpTransport>(server.address(), false));
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    QCOMPARE(client.fetch(provider, QString()).rows, json.rows);
}

void TestHttp::https()
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("servidor.pem"));
    const QString key = dir.filePath(QStringLiteral("servidor.key"));
    // The certificate is made for this test. The server presents it, and the client below is given
    // the same file as its authority.
    writeCertificate(cert, key);
    HttpServer::Options options;
    options.tlsCertificate = cert;
    options.tlsKey = key;
    RunningServer server(*m_fixture, options);
    QVERIFY(server.address().startsWith(QLatin1String("https://127.0.0.1:")));
    // The address without its scheme, since the transport takes TLS as a separate argument.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());

    HttpTransport::Options trusting;
    trusting.caFile = cert;
    // The counters belong to the class and not to one transport, so only the difference from here
    // on says anything about this client.
    const HttpTransport::TlsHandshakes before = HttpTransport::tlsHandshakes();
    Client client(std::make_shared<HttpTransport>(address, true, trusting));
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    QCOMPARE(client.fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size(), 3);
    QCOMPARE(client.fetch(QStringLiteral("DtsGnUempr"), QString()).rows.size(), 2);
    // The calls share one connection: one handshake.
    QCOMPARE(HttpTransport::tlsHandshakes().full - before.full, 1);
    QCOMPARE(HttpTransport::tlsHandshakes().resumed - before.resumed, 0);

    // Sends an empty object and returns the error's message, or an empty text when the server
    // accepted it. Both transports below are expected to fail.
    const auto refusal = [](HttpTransport &&transport) {
        try {
            transport.send(QJsonObject{});
        } catch (const RemoteError &e) {
            return e.message();
        }
        return QString();
    };
    // The system does not trust a certificate of one's own.
    QCOMPARE(refusal(HttpTransport(address, true)),
             QStringLiteral("No se pudo verificar el certificado del servidor de aplicaciones en "
                            "https://%1; no es de confianza o no es de ese servidor. Si el "
                            "servidor usa una autoridad propia, indique su certificado (PEM) en "
                            "la variable de entorno VANDRA_CA_FILE.")
                 .arg(address));
    // Plain HTTP to a server that speaks TLS gets no protocol answer.
    QVERIFY(!refusal(HttpTransport(address, false)).isEmpty());
}

// The server lets an idle TLS connection go; the next call neither dies of
// SIGPIPE nor fails, since its request had not been sent, and its new
// connection resumes the session instead of a full handshake.
void TestHttp::httpsAfterTheServerClosedAnIdleConnection()
{
    // Keeps the certificate and key for as long as the test runs; the directory is removed with
    // this object.
    QTemporaryDir dir;
    HttpServer::Options options;
    options.tlsCertificate = dir.filePath(QStringLiteral("servidor.pem"));
    options.tlsKey = dir.filePath(QStringLiteral("servidor.key"));
    writeCertificate(options.tlsCertificate, options.tlsKey);
    // Much shorter than the 600 ms waited between the calls below, so the server has let the
    // connection go before each of them.
    options.idleTimeout = std::chrono::milliseconds(200);
    RunningServer server(*m_fixture, options);
    HttpTransport::Options trusting;
    trusting.caFile = options.tlsCertificate;
    Client client(std::make_shared<HttpTransport>(QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                                  true, trusting));
    // Taken before the login, whose handshake is the one full handshake expected.
    const HttpTransport::TlsHandshakes before = HttpTransport::tlsHandshakes();
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(600);
        QCOMPARE(client.fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size(), 3);
    }
    // Four connections in all: a full handshake for the login, then one resumed for each of the
    // three reads, since each found its connection closed.
    QCOMPARE(HttpTransport::tlsHandshakes().full - before.full, 1);
    QCOMPARE(HttpTransport::tlsHandshakes().resumed - before.resumed, 3);
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
