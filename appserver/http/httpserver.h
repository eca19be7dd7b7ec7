#pragma once

#include "platform/core/export.h"

#include "appserver/auth/signonthrottle.h"
#include "appserver/log/logqueue.h"
#include "appserver/service/serversettings.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace appserver {

// The application server over HTTP or HTTPS: POST /rpc carries one protocol
// request and its answer (docs/protocol.md), GET /health says whether the
// database answers. Connections are read and written by a few threads that
// wait on all of them at once (Boost.Beast on Asio), so a slow or silent
// client costs a socket, never a thread; complete requests go to a pool of
// workers with one database connection each, sign-ons to a small pool of
// their own.
//
// Every connection is bounded: how many one address may open and how many
// are open at all (more are closed at once), the time of its TLS handshake,
// of its request head and of its whole request, the size of the head and of
// the body, the time a kept connection may stay idle. One log line per call
// (CallLog).
class VANDRA_EXPORT HttpServer final
{
public:
    struct Options
    {
        QString host = QStringLiteral("127.0.0.1");
        int port = 8080; // 0: any free port (see port())
        // PEM files; both given: HTTPS.
        QString tlsCertificate;
        QString tlsKey;
        int workers = 4;        // database connections
        int signOnWorkers = 2;  // database connections that check passwords
        int connections = 1024; // client connections open at the same time
        int connectionsPerAddress = 64;
        // Threads that read and write connections; 0: one per core.
        int ioThreads = 0;
        qint64 maxBodyBytes = 8 * 1024 * 1024;
        int maxHeaderBytes = 16 * 1024; // request line and headers together
        std::chrono::milliseconds handshakeTimeout = std::chrono::seconds(10);
        std::chrono::milliseconds headTimeout = std::chrono::seconds(10);
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(5);
        // After stop(), how long the calls under way may take to be
        // answered (a statement's own time limit ends them well before);
        // past it the connections left close without their answers, and
        // the log says how many.
        std::chrono::milliseconds stopTimeout = std::chrono::seconds(45);
        SignOnThrottle::Policy throttle;
        // Where the call lines go; none: no log.
        std::shared_ptr<LogQueue> log;
    };

    HttpServer(ServerSettings settings, Options options);
    ~HttpServer(); // stops first
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Takes the address (and reads the TLS files). Throws RemoteError with a
    // Spanish message when it cannot.
    void bind();
    // The port taken; valid after bind().
    int port() const;
    // "http://host:port" or "https://host:port".
    QString address() const;
    // Whether it speaks HTTPS.
    bool tls() const;

    // From any thread, after bind() of an HTTPS server: reads the
    // certificate and key again from their files. The TLS handshakes that
    // follow use them; connections already open keep the pair they began
    // with until they close, and sessions are not touched. Throws
    // RemoteError (Spanish, naming the file) when the pair cannot be read;
    // the one in use then stays. Returns the end of the new certificate's
    // validity.
    QDateTime reloadTls();

    // Serves until stop(), then returns once the calls under way are
    // answered.
    void serve();
    // From any thread: takes no new connection or request, lets the calls
    // under way finish (within Options::stopTimeout) and makes serve()
    // return.
    void stop();

private:
    class Service;
    std::unique_ptr<Service> m_service;
};

} // namespace appserver
