#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"
#include "platform/remote/protocol.h"
#include "platform/remote/transport.h"

#include <functional>
#include <memory>
#include <thread>

namespace platform::remote {

// Typed access to one application server over a Transport: one session at a
// time, synchronous calls, every failure a RemoteError (derived from
// platform::core::Exception) carrying the server's Spanish message.
//
// Typical use (SDCOMConnection / SClientDataSet):
//
//   Client client(std::make_shared<LocalTransport>(handler));
//   SessionInfo s = client.login(alias, user, password); // compare s.server
//   DataPacket rows = client.fetch("DtsPNmConse", text, params);
//   DataPacket stored = client.apply("DtsPNmParpu", "NM_PARPU", true, change);
//   QList<CallArgument> args = ...; QVariant r = client.call("Metodo", args);
//   client.logout();
//
// The password is only used to build the login request; the client keeps the
// session token, never the password.
class VANDRA_EXPORT Client final
{
public:
    explicit Client(std::shared_ptr<Transport> transport);
    // Waits for a fetch given up before (see the waiting fetch).
    ~Client();
    Client(Client &&) noexcept = default;
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Opens a session on `database` (the server's alias for it). A session
    // already open is closed first. Wrong credentials: RemoteError with code
    // Unauthorized and "Usuario o contraseña incorrectos".
    SessionInfo login(const QString &database, const QString &user, const QString &password);

    bool loggedIn() const { return !m_token.isEmpty(); }
    // The identity, account and companies of the open session (empty before login).
    const SessionInfo &session() const { return m_session; }

    // The rows of `provider` for a statement and its parameters. An empty
    // command text asks for the provider's own (or default) statement. Field
    // definitions come with the rows; FixedChar values come without padding.
    DataPacket fetch(const QString &provider, const QString &commandText,
                     const ParamList &params = {});

    // What the calling thread does while a request runs on a worker thread:
    // it keeps its own events going (painting, a cancel button) until
    // `finished()` is true, then returns true; it returns false when the
    // user gives up waiting.
    using Wait = std::function<bool(const std::function<bool()> &finished)>;

    // The same fetch with the transport's call on a worker thread while
    // `wait` runs here (a transport that cannot be called from another
    // thread is called here, without `wait`). Given up: RemoteError (code
    // Transport) at once; the transport is told to end the call, its answer
    // is dropped, and the next request of this client waits until it has
    // ended, so the way to the server carries one request at a time.
    DataPacket fetch(const QString &provider, const QString &commandText, const ParamList &params,
                     const Wait &wait);

    // Stores one posted or deleted row through `provider`, whose main table
    // must be `mainTable`. `change.fields` lists only columns of that table
    // (no calculated or lookup fields); `original` holds the values as
    // fetched, `current` the values to store. With `auditFields` the server
    // stamps ACT_USUA, ACT_HORA and ACT_ESTA from the session; their values in
    // the change are never stored. Returns the row as stored, with every
    // column of the main table (no row for a delete). A refusal throws
    // (Conflict, Duplicate, Constraint, Forbidden, Invalid...) and stores
    // nothing.
    DataPacket apply(const QString &provider, const QString &mainTable, bool auditFields,
                     const RowChange &change);

    // Calls a server method by name with positional arguments. Arguments
    // passed by reference receive their values after the call; the method's
    // result is returned (null when it has none).
    QVariant call(const QString &method, QList<CallArgument> &args);

    // Closes the session on the server; does nothing when none is open. The
    // local session is forgotten even when the server cannot be reached.
    void logout();

private:
    QJsonObject send(const QJsonObject &request);
    const QString &token() const;
    // Waits for a call given up before and makes the transport usable again.
    void settle();

    std::shared_ptr<Transport> m_transport;
    QString m_token;
    SessionInfo m_session;
    std::thread m_abandoned;
    bool m_cancelled = false;
};

} // namespace platform::remote
