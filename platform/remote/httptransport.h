#pragma once

#include "platform/core/export.h"

#include "platform/remote/transport.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace platform::remote {

// The way to vandra-appserver processes over HTTP or HTTPS: each request is
// the body of one POST to kPath (UTF-8 JSON), the answer the body of the
// response (docs/protocol.md, "HTTP"). The connection is kept open between
// calls and opened again whenever it was lost, so a call after a failure
// tries afresh.
//
// It knows one or several servers in front of the same database. Calls go
// to the one that answered last; one that cannot be reached is passed over
// for the next in the list (sessions live in the database, so any of them
// serves the session). A request whose answer was lost after it may have
// reached a server goes out again only through sendRepeatable().
//
// Connecting and each call have time limits. A server that cannot be
// reached, does not answer in time, or answers something that is not a
// protocol object gives RemoteError (code Transport) with a Spanish message
// naming the server (all of them when none could be reached); an error
// answer of the server comes back as it is.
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

    // How many times a repeatable request whose answer was lost goes out
    // again, on the next server of the list (the same when there is one).
    static constexpr int kResends = 3;

    // `server` is "host", "host:port", "[v6 address]:port" or
    // "http[s]://host[:port]", or several of them separated by commas, tried
    // in that order; `secure` chooses HTTPS, and a scheme in the text must
    // agree with it. Throws RemoteError (code Transport) when the text names
    // no server or the other scheme.
    HttpTransport(const QString &server, bool secure, Options options);
    HttpTransport(const QString &server, bool secure);
    ~HttpTransport() override;
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    QJsonObject send(const QJsonObject &request) override;
    QJsonObject sendRepeatable(const QJsonObject &request) override;
    // A fetch asks for the binary rows (docs/protocol.md, "Binary rows") and
    // reads them without a JSON document; a server that answers JSON is read
    // as JSON.
    std::optional<DataPacket> fetchPacket(const protocol::FetchRequest &request) override;
    bool fetchesFromAnyThread() const override { return true; }
    bool sendsFromAnyThread() const override { return true; }
    // Closes the connection under a call under way; the server's statement
    // then ends by its own time limit.
    void setCancelled(bool cancelled) override;

    // "http://host:port" or "https://host:port" of the server calls go to
    // now, as messages name it.
    QString address() const override;
    // Every server, in the order of the list.
    QStringList addresses() const;

    // The TLS handshakes of this process's HTTPS connections so far: full
    // ones and those that resumed a session. A connection made anew to a
    // server resumes the session of the one before.
    struct TlsHandshakes
    {
        int full = 0;
        int resumed = 0;
    };
    static TlsHandshakes tlsHandshakes();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::remote
