#pragma once

#include "platform/core/export.h"

#include "platform/remote/transport.h"

#include <QString>

#include <chrono>
#include <memory>

namespace platform::remote {

// The way to a vandra-appserver over HTTP or HTTPS: each request is the body
// of one POST to kPath (UTF-8 JSON), the answer the body of the response
// (docs/protocol.md, "HTTP"). The connection is kept open between calls and
// opened again whenever it was lost, so a call after a failure tries afresh.
//
// Connecting and each call have time limits. A server that cannot be
// reached, does not answer in time, or answers something that is not a
// protocol object gives RemoteError (code Transport) with a Spanish message
// naming the server; an error answer of the server comes back as it is.
class VANDRA_EXPORT HttpTransport final : public Transport
{
public:
    static inline const char *const kPath = "/rpc";
    static constexpr int kDefaultHttpPort = 8080;
    static constexpr int kDefaultHttpsPort = 8443;

    struct Options
    {
        std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
        // From sending the request to the end of the answer.
        std::chrono::milliseconds callTimeout = std::chrono::seconds(60);
        // HTTPS: a PEM file with the certificates to trust (a company's own
        // authority, a self-signed server); empty: the system's.
        QString caFile;
    };

    // `server` is "host", "host:port", "[v6 address]:port" or
    // "http[s]://host[:port]"; `secure` chooses HTTPS, and a scheme in the
    // text must agree with it. Throws RemoteError (code Transport) when the
    // text names no server or the other scheme.
    HttpTransport(const QString &server, bool secure, Options options);
    HttpTransport(const QString &server, bool secure);
    ~HttpTransport() override;
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    QJsonObject send(const QJsonObject &request) override;
    bool fetchesFromAnyThread() const override { return true; }
    // Closes the connection under a call under way; the server's statement
    // then ends by its own time limit.
    void setCancelled(bool cancelled) override;

    // "http://host:port" or "https://host:port", as messages name it.
    QString address() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::remote
