#pragma once

#include "appserver/serversettings.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace appserver {

// The application server over HTTP or HTTPS (cpp-httplib): POST /rpc carries
// one protocol request and its answer (docs/protocol.md), GET /health says
// whether the database answers. Requests are answered by a pool of workers
// with one database connection each; connections are read by threads of
// their own, so a slow client never holds a database connection.
//
// Every request is bounded: its headers in size, its body in size, the time
// to receive it, the time a kept connection may stay idle. One log line per
// call gives the time, the client's address, the account, the request and
// its provider or method, the outcome and the duration; never a password,
// token, statement or value.
class HttpServer final
{
public:
    struct Options
    {
        QString host = QStringLiteral("127.0.0.1");
        int port = 8080; // 0: any free port (see port())
        // PEM files; both given: HTTPS.
        QString tlsCertificate;
        QString tlsKey;
        int workers = 4;      // database connections
        int connections = 64; // connections read at the same time
        qint64 maxBodyBytes = 8 * 1024 * 1024;
        int maxHeaderBytes = 16 * 1024; // request line and headers together
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(5);
        // Receives each log line (without its end of line); none: no log.
        std::function<void(const QString &line)> log;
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

    // Serves until stop(), then returns once the calls under way are
    // answered.
    void serve();
    // From any thread: takes no new connection or request, lets the calls
    // under way finish and makes serve() return.
    void stop();

private:
    class Service;
    std::unique_ptr<Service> m_service;
};

} // namespace appserver
