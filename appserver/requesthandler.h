#pragma once

#include "appserver/serversettings.h"
#include "platform/remote/transport.h"

#include <QJsonObject>

#include <memory>

namespace appserver {

class Database;

// Answers protocol requests (docs/protocol.md) against one database
// connection. A server keeps one handler per worker thread; a handler is
// created and used in one thread. Handlers keep no state between requests
// beyond the connection: sessions live in the database, so any handler of any
// process serves any session.
class RequestHandler final
{
public:
    explicit RequestHandler(ServerSettings settings);
    ~RequestHandler();
    RequestHandler(const RequestHandler &) = delete;
    RequestHandler &operator=(const RequestHandler &) = delete;

    // Connects now rather than at the first request; throws RemoteError when
    // the database cannot be opened or is not initialized.
    void open();

    // One request object in, one answer object out; never throws. Failures
    // come back as {"error": {"code", "message"}} with a Spanish message that
    // holds no password, token or row value.
    QJsonObject handle(const QJsonObject &request) noexcept;

    const ServerSettings &settings() const { return m_settings; }

private:
    QJsonObject dispatch(const QJsonObject &request);

    ServerSettings m_settings;
    std::unique_ptr<Database> m_db;
};

// An in-process transport over a handler of its own (for the "local"
// protocol: the application server runs inside the client process).
std::shared_ptr<platform::remote::Transport> makeLocalTransport(ServerSettings settings);

} // namespace appserver
