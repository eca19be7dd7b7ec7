/*
 * Drives HttpTransport against real sockets on the loopback interface and compares what it
 * returns, or the Spanish text of the RemoteError it throws, with what each case expects. A test
 * takes a port, puts a server behind it (an httplib server, a thread on a raw socket, or nothing
 * at all) and builds a transport with that address. Answer bodies come from the test, so what is
 * checked is how the transport reads, refuses, repeats, times out or cancels a call. Server
 * threads share locals or members with the test, so each test stops and joins its thread before
 * those go out of scope.
 */
#include "platform/remote/httptransport.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <httplib.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace platform::remote;

namespace {

// A port nothing listens on (taken from the system, then let go).
int freePort()
{
    // Binding to port 0 makes the system choose a free port, and getsockname then tells which one.
    // Nothing holds the port once the socket is closed, so a caller should bind it soon.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value initialisation leaves sin_port at 0, which is the request for a port of the system's
    // choosing.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // getsockname reads this as the room available and writes back the length used, so it has to
    // be set beforehand.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order; callers put it into address texts and need the
    // host's order.
    return ntohs(addr.sin_port);
}

// A stand-in server on loopback answering every POST with `status` and `body`.
class StandIn final
{
public:
    // Returns only once the server is accepting, so the caller may send on the next line.
    StandIn(int port, int status, std::string body, std::string type = "application/json")
    {
        // The handler runs later on a server thread, when the constructor's parameters are gone,
        // so status, body and type are captured by value.
        m_server.Post(HttpTransport::kPath, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            res.set_content(body, type.c_str());
        });
        // One request per connection, so that stopping waits for no idle one.
        m_server.set_keep_alive_max_count(1);
        // Binding happens on the constructing thread, before the listening one exists, so a taken
        // port ends the run here and not as a puzzling connection failure in the transport.
        if (!m_server.bind_to_port("127.0.0.1", port))
            qFatal("stand-in server could not bind port %d", port);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waiting also keeps a short-lived object from calling stop() before the listening loop
        // has begun.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // The listening call returns only after stop(), so joining first would wait forever; leaving
    // the thread unjoined would end the program when m_thread is destroyed.
    ~StandIn()
    {
        m_server.stop();
        m_thread.join();
    }

private:
    // The listening thread reaches this member through the captured `this`, so the object must
    // stay where it was built.
    httplib::Server m_server;
    std::thread m_thread;
};

// A socket listening on a free loopback port, which `addr` receives; -1 when
// none could be had.
int listeningSocket(sockaddr_in &addr)
{
    // On success the caller owns the descriptor and closes it. The port in `addr` is in network
    // byte order and needs ntohs before it goes into an address text.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: the port is chosen by bind, and getsockname can report it only after
    // that. A failed socket() also ends here, since bind refuses a descriptor of -1.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Turns the result of one call into a text that tests can compare. An answer or a RemoteError with
// another code gives a marker in angle brackets, which matches none of the expected messages.
QString transportMessage(HttpTransport &transport)
{
    try {
        transport.send(QJsonObject{{QStringLiteral("request"), QStringLiteral("login")}});
    } catch (const RemoteError &e) {
        return e.code() == ErrorCode::Transport ? e.message() : QStringLiteral("<otro código>");
    }
    return QStringLiteral("<respondió>");
}

} // namespace

// Qt Test runs each slot as a test and calls the slot of the same name ending in _data first; the
// test body then runs once for each row that slot added.
class TestHttpTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addresses_data();
    void addresses();
    void unreachableServerThenTheNextCallTriesAgain();
    void callTimeLimit();
    void cancelledCallEndsAndTheNextOneGoesOut();
    void aRequestThatMayHaveArrivedIsNotSentAgain_data();
    void aRequestThatMayHaveArrivedIsNotSentAgain();
    void answersThatAreNoProtocolObject_data();
    void answersThatAreNoProtocolObject();
    void fetchReadsTheFormTheServerAnswersIn_data();
    void fetchReadsTheFormTheServerAnswersIn();
};

// The rows also fix the default ports: an address without one gets 8080 over http and 8443 over
// https.
void TestHttpTransport::addresses_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("address"); // or the start of the refusal

    QTest::newRow("host only, http") << "127.0.0.1" << false << "http://127.0.0.1:8080";
    QTest::newRow("host only, https") << "nomina.example" << true << "https://nomina.example:8443";
    QTest::newRow("host and port") << "nomina:9000" << false << "http://nomina:9000";
    QTest::newRow("IPv6 address") << "[::1]:9000" << false << "http://[::1]:9000";
    // A written scheme must match the `secure` flag; it does not override it, as the refused http
    // row below shows.
    QTest::newRow("scheme that agrees") << "https://nomina:9443" << true << "https://nomina:9443";
    QTest::newRow("blanks around") << "  nomina:9000 " << false << "http://nomina:9000";
    // Refusals quote the given text between « and », so an empty address shows as «».
    QTest::newRow("nothing") << "" << false << "La dirección del servidor de aplicaciones «» no es";
    QTest::newRow("plain http where https is asked")
        << "http://nomina" << true
        << "La dirección del servidor de aplicaciones «http://nomina» no es de protocolo https.";
    QTest::newRow("a path") << "nomina/api" << false
                            << "La dirección del servidor de aplicaciones «nomina/api» no es";
    QTest::newRow("other scheme")
        << "ftp://nomina" << false
        << "La dirección del servidor de aplicaciones «ftp://nomina» no es";
    // Several servers in front of one database, tried in this order.
    QTest::newRow("a list") << "nomina1:9000, https://nomina2" << true
                            << "https://nomina1:9000, https://nomina2:8443";
    // Empty items are skipped, not refused: splitting at the commas gives four items, of which two
    // are blank, and two addresses remain.
    QTest::newRow("a list with an empty item")
        << " nomina1 ,, nomina2:9000," << false << "http://nomina1:8080, http://nomina2:9000";
    // One bad item refuses the whole list, and the message quotes just that item, not the full
    // text.
    QTest::newRow("a list with a bad address")
        << "nomina1, nomina2/api" << false
        << "La dirección del servidor de aplicaciones «nomina2/api» no es";
    // With no usable item left the whole text is quoted, blanks included.
    QTest::newRow("only commas") << " , ," << false
                                 << "La dirección del servidor de aplicaciones « , ,» no es";
}

// One body serves both kinds of row. A refusal row that is accepted fails the comparison of
// addresses, and a good row that is refused fails the startsWith check.
void TestHttpTransport::addresses()
{
    QFETCH(QString, server);
    QFETCH(bool, secure);
    QFETCH(QString, address);
    try {
        // The address is parsed in the constructor, so a bad one throws here and no server is
        // needed.
        HttpTransport transport(server, secure);
        QCOMPARE(transport.addresses().join(QStringLiteral(", ")), address);
        // With several servers, address() is expected to name the first of the list while no call
        // has been made.
        QCOMPARE(transport.address(), transport.addresses().first());
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Transport);
        QVERIFY2(e.message().startsWith(address), qPrintable(e.message()));
    }
}

// One transport lives through four states of the same port: nobody listening, a server, nobody
// again, and a new server. It has to recover without being rebuilt.
void TestHttpTransport::unreachableServerThenTheNextCallTriesAgain()
{
    const int port = freePort();
    HttpTransport transport(QStringLiteral("127.0.0.1:%1").arg(port), false);
    QCOMPARE(transportMessage(transport),
             QStringLiteral("No se pudo conectar con el servidor de aplicaciones en "
                            "http://127.0.0.1:%1; compruebe que esté en marcha y que la dirección "
                            "sea correcta.")
                 .arg(port));
    {
        // The inner block ends this server's life while the transport lives on, which is what
        // leaves the transport with a connection whose other end is gone.
        StandIn server(port, 200, R"({"session":"s"})");
        const QJsonObject answer = transport.send(QJsonObject{});
        QCOMPARE(answer.value(QStringLiteral("session")).toString(), QStringLiteral("s"));
    }
    // The kept connection went with the server: a clear failure, then a new
    // connection as soon as there is a server again.
    QVERIFY(transportMessage(transport).contains(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    // The answer differs from the first server's ("t", not "s"), so a remembered answer could not
    // pass.
    StandIn again(port, 200, R"({"session":"t"})");
    QCOMPARE(transport.send(QJsonObject{}).value(QStringLiteral("session")).toString(),
             QStringLiteral("t"));
}

void TestHttpTransport::callTimeLimit()
{
    // A server that takes the connection and never answers: the kernel
    // accepts on its behalf.
    sockaddr_in addr{};
    // Nobody calls accept on this descriptor. The kernel completes the connection from the listen
    // backlog, so connecting works and only the wait for an answer can run out.
    const int fd = listeningSocket(addr);
    QVERIFY(fd >= 0);

    HttpTransport::Options options;
    // The limit reappears in the message in seconds: 400 ms is written as 0.4.
    options.callTimeout = std::chrono::milliseconds(400);
    HttpTransport transport(QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port)), false,
                            options);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(transportMessage(transport),
             QStringLiteral("El servidor de aplicaciones en http://127.0.0.1:%1 no respondió en "
                            "0.4 segundos.")
                 .arg(ntohs(addr.sin_port)));
    // The bound is far above 400 ms to allow for a slow machine, yet still shows that the call did
    // not wait for some longer limit.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    ::close(fd);
}

void TestHttpTransport::cancelledCallEndsAndTheNextOneGoesOut()
{
    // A server that holds a "lento" request until released and answers
    // anything else at once.
    const int port = freePort();
    // Written by the test and read on a server thread, hence atomic.
    std::atomic<bool> release{false};
    httplib::Server server;
    server.Post(HttpTransport::kPath, [&](const httplib::Request &req, httplib::Response &res) {
        // A held request keeps one worker of httplib's pool busy, so another worker can still
        // answer the later request while this one waits.
        while (req.body.find("lento") != std::string::npos && !release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(R"({"answer":"ok"})", "application/json");
    });
    QVERIFY(server.bind_to_port("127.0.0.1", port));
    std::thread listening([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    HttpTransport transport(QStringLiteral("127.0.0.1:%1").arg(port), false);
    QString slow;
    // send() blocks until it is answered or cancelled, so it runs on its own thread. Only that
    // thread writes `slow`, and the test reads it after the join, so it needs no lock.
    std::thread caller([&] {
        try {
            transport.send(QJsonObject{{QStringLiteral("request"), QStringLiteral("lento")}});
            slow = QStringLiteral("<respondió>");
        } catch (const RemoteError &e) {
            slow = e.code() == ErrorCode::Transport ? e.message() : QStringLiteral("<otro código>");
        }
    });
    // Gives the request time to leave, so that the cancellation meets a call in progress. The
    // messages tell the cases apart: "Se interrumpió" for a call under way, "Se canceló" for one
    // made while already cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    transport.setCancelled(true);
    // `release` is still false here, so the server cannot have ended the call by answering it.
    caller.join();
    const qint64 ended = sinceCancel.elapsed();
    QVERIFY2(ended < 2000, qPrintable(QString::number(ended)));
    QVERIFY2(slow.startsWith(QStringLiteral("Se interrumpió la comunicación")), qPrintable(slow));

    // While cancelled nothing goes out; afterwards the transport serves again.
    QCOMPARE(transportMessage(transport),
             QStringLiteral("Se canceló la llamada al servidor de aplicaciones en "
                            "http://127.0.0.1:%1.")
                 .arg(port));
    // Cancelling lasts until it is undone; the refused call above did not clear it.
    transport.setCancelled(false);
    // The body does not contain "lento", so it is answered at once although the first handler is
    // still being held.
    QCOMPARE(transport.send(QJsonObject{{QStringLiteral("request"), QStringLiteral("rápido")}})
                 .value(QStringLiteral("answer"))
                 .toString(),
             QStringLiteral("ok"));

    // This has to come before stop(): the server waits for its workers when it shuts down, and the
    // held one would keep looping.
    release = true;
    server.stop();
    listening.join();
}

// `sent` is the number of requests the server must see: 1 for send(), and the first one plus
// kResends for sendRepeatable().
void TestHttpTransport::aRequestThatMayHaveArrivedIsNotSentAgain_data()
{
    QTest::addColumn<bool>("repeatable");
    QTest::addColumn<int>("sent");
    QTest::newRow("a request that may store something") << false << 1;
    // A read, or a change carrying its identifier: sent again, a bounded
    // number of times.
    QTest::newRow("a repeatable request") << true << 1 + HttpTransport::kResends;
}

void TestHttpTransport::aRequestThatMayHaveArrivedIsNotSentAgain()
{
    QFETCH(bool, repeatable);
    QFETCH(int, sent);
    // A server that reads each request whole and closes without answering.
    sockaddr_in addr{};
    const int fd = listeningSocket(addr);
    QVERIFY(fd >= 0);
    std::atomic<int> requests{0};
    std::atomic<bool> done{false};
    // Takes one connection at a time, reads the request and closes, so the client learns only that
    // the connection ended and cannot tell whether the request was acted on.
    std::thread server([&] {
        while (!done) {
            // The 50 ms limit lets the loop look at `done` regularly; a bare accept would block
            // and the join at the end would never return.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int peer = ::accept(fd, nullptr, nullptr);
            QByteArray got;
            char buffer[4096];
            // The request is a flat JSON object, so its closing brace marks the end of the body
            // and Content-Length need not be read.
            while (!got.contains("}")) {
                // A peer that connects and then sends nothing is given up after two seconds.
                pollfd q{peer, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                got.append(buffer, n);
            }
            // Counts requests, not connections: a connection that carried no POST adds 0.
            requests += int(got.count("POST /rpc"));
            ::close(peer);
        }
    });

    const int port = ntohs(addr.sin_port);
    HttpTransport transport(QStringLiteral("127.0.0.1:%1").arg(port), false);
    QString message;
    try {
        const QJsonObject request{{QStringLiteral("request"), QStringLiteral("fetch")}};
        // Both calls are expected to throw, so their results are dropped; if one returned,
        // `message` would stay empty and the comparison below would fail.
        repeatable ? transport.sendRepeatable(request) : transport.send(request);
    } catch (const RemoteError &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Se interrumpió la comunicación con el servidor de "
                                     "aplicaciones en http://127.0.0.1:%1.")
                          .arg(port));
    // Leaves the server running a little longer, so that a resend made after the failure was
    // reported would still be counted.
    QTest::qWait(300);
    // The count is read only after the join, when the thread can no longer add to it.
    done = true;
    server.join();
    ::close(fd);
    QCOMPARE(requests.load(), sent);
}

void TestHttpTransport::answersThatAreNoProtocolObject_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("outcome"); // "error:<code>" or the transport message's end

    QTest::newRow("a web page") << 200 << "<html>hola</html>"
                                << "text/html"
                                << "respondió con el estado HTTP 200 y sin una respuesta del "
                                   "protocolo; compruebe la dirección.";
    QTest::newRow("a proxy's failure") << 502 << "Bad gateway"
                                       << "text/plain"
                                       << "respondió con el estado HTTP 502 y sin una respuesta "
                                          "del protocolo; compruebe la dirección.";
    // Being JSON is not enough: with a failure status and no "error" member the body is treated
    // like a web page.
    QTest::newRow("JSON that is no answer, with a failure status")
        << 500 << R"({"status":"mal"})"
        << "application/json"
        << "respondió con el estado HTTP 500 y sin una respuesta del "
           "protocolo; compruebe la dirección.";
    // The status is a failure here too, but the body is an error of the protocol, so it is handed
    // on as an answer.
    QTest::newRow("the server's error answer")
        << 409 << R"({"error":{"code":"conflict","message":"El registro fue modificado"}})"
        << "application/json"
        << "error:conflict";
}

void TestHttpTransport::answersThatAreNoProtocolObject()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, type);
    QFETCH(QString, outcome);
    const int port = freePort();
    StandIn server(port, status, body.toStdString(), type.toStdString());
    HttpTransport transport(QStringLiteral("127.0.0.1:%1").arg(port), false);
    // For these rows send() returns the error object instead of throwing; turning it into an
    // exception is a separate step.
    if (outcome.startsWith(QLatin1String("error:"))) {
        const QJsonObject answer = transport.send(QJsonObject{});
        QVERIFY(protocol::isError(answer));
        // mid(6) drops the prefix "error:", so "error:conflict" is compared as "conflict".
        QCOMPARE(answer.value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("code"))
                     .toString(),
                 outcome.mid(6));
        return;
    }
    // Only the end is compared, because the port changes from run to run.
    const QString message = transportMessage(transport);
    QVERIFY2(message.endsWith(outcome), qPrintable(message));
}

// The same two-row packet is served in both forms and has to give the same result, "2 filas".
void TestHttpTransport::fetchReadsTheFormTheServerAnswersIn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("outcome"); // rows read, or the message

    DataPacket packet;
    packet.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                     {QStringLiteral("NOM_EMPR"), FieldType::String, 40, false}};
    packet.rows = {{1, QStringLiteral("Uno")}, {2, QVariant()}};
    const QByteArray rows = wire::encodePacketRows(packet);
    const QString mediaType = QString::fromLatin1(wire::kRowsMediaType);
    QTest::newRow("binary rows") << rows << mediaType << "2 filas";
    QTest::newRow("JSON, from a server that does not know them")
        << protocol::encodePacketAnswerText(packet) << "application/json"
        << "2 filas";
    // Three bytes are missing at the end, so the header announces more than the body holds.
    QTest::newRow("binary rows cut short")
        << rows.left(rows.size() - 3) << mediaType
        << "Datos mal formados: el paquete binario termina antes de tiempo o declara más datos "
           "de los que trae.";
    // fetchPacket throws for an error answer, while send() returns it as an object.
    QTest::newRow("an error answer")
        << QByteArray(R"({"error":{"code":"session","message":"Sesión vencida"}})")
        << "application/json"
        << "Sesión vencida";
}

void TestHttpTransport::fetchReadsTheFormTheServerAnswersIn()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, type);
    QFETCH(QString, outcome);
    const int port = freePort();
    // The media type goes out with the body, so each row sets both the bytes and the form they are
    // announced as.
    const StandIn server(port, 200, body.toStdString(), type.toStdString());
    HttpTransport transport(QStringLiteral("127.0.0.1:%1").arg(port), false);
    QString got;
    try {
        // The server answers alike whatever is asked, so the contents of the request do not affect
        // the result.
        const std::optional<DataPacket> packet = transport.fetchPacket(
            protocol::FetchRequest{QStringLiteral("t"), QStringLiteral("DtsEmpresas"), {}, {}});
        QVERIFY(packet);
        // Successes and refusals both end up in `got`, so one comparison at the end covers either
        // kind of row.
        got = QStringLiteral("%1 filas").arg(packet->rows.size());
        QCOMPARE(packet->rows.at(0).at(1), QVariant(QStringLiteral("Uno")));
    } catch (const RemoteError &e) {
        got = e.message();
    }
    QCOMPARE(got, outcome);
}

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"
