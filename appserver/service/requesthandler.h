#pragma once

#include "platform/core/export.h"

#include "appserver/service/serversettings.h"
#include "platform/remote/packet.h"
#include "platform/remote/transport.h"

#include <QJsonObject>

#include <atomic>
#include <memory>
#include <string>

namespace appserver {

class Database;
class SessionStore;
class StatementGate;

// What one request was, for the server's log. It never holds a value of the
// request: no password, token, statement or row.
struct VANDRA_EXPORT CallRecord
{
    QString request; // "login", "fetch", ...; empty when the request was unreadable
    QString account; // the account of the session (or of the login)
    QString target;  // the provider or method
    QString outcome; // "ok" or the error answer's code
};

// Answers protocol requests (docs/protocol.md) against one database
// connection. A server keeps one handler per worker thread; a handler is
// created and used in one thread. Handlers keep no state between requests
// beyond the connection and its prepared statements: sessions live in the
// database, so any handler of any process serves any session (each process
// remembers the sessions it found for a short time, see SessionStore).
//
// A connection that breaks (the database server restarted) fails the
// request under way with a clear message; the next request opens a new one.
// Handlers sharing `lostConnections` (the workers of one server) all reopen
// theirs once one of them finds its connection broken, so that only the
// request under way fails.
class VANDRA_EXPORT RequestHandler final
{
public:
    // Handlers sharing `statements` (the workers of one server) count the
    // statements each account has running together; without one, there is
    // no limit.
    explicit RequestHandler(ServerSettings settings,
                            std::shared_ptr<std::atomic<quint64>> lostConnections = {},
                            std::shared_ptr<StatementGate> statements = {});
    ~RequestHandler();
    RequestHandler(const RequestHandler &) = delete;
    RequestHandler &operator=(const RequestHandler &) = delete;

    // Connects now rather than at the first request; throws RemoteError when
    // the database cannot be opened or is not initialized.
    void open();

    // One request object in, one answer object out; never throws. Failures
    // come back as {"error": {"code", "message"}} with a Spanish message that
    // holds no password, token or row value.
    //
    // With `statements`, a fetch of an account whose statements fill its
    // places is not run: `busy` becomes true and the answer is empty; the
    // caller runs it again once a place is free.
    //
    // With `text`, an answer that is a packet (of a fetch or an apply) comes
    // there as the JSON text of its object, written without building it,
    // and the object returned is empty; otherwise `text` is left empty.
    // With `rows` true, the packet of a fetch comes in `text` as binary rows
    // (wire::encodePacketRows) instead; `rows` says afterwards whether it
    // did.
    QJsonObject handle(const QJsonObject &request, CallRecord *record = nullptr,
                       bool *busy = nullptr, std::string *text = nullptr,
                       bool *rows = nullptr) noexcept;

    // Whether the database answers; `why` receives the Spanish reason when not.
    bool healthy(QString *why = nullptr) noexcept;

    const ServerSettings &settings() const { return m_settings; }

private:
    struct AccountBusy
    {
    };
    QJsonObject settled(const QJsonObject &request, CallRecord &record);
    QJsonObject dispatch(const QJsonObject &request, CallRecord &record);
    // The calls of a batch (batchcalls.cpp).
    QJsonObject batch(Database &db, SessionStore &sessions, const QJsonObject &request,
                      CallRecord &record);
    QJsonObject packetAnswer(const platform::remote::DataPacket &packet, bool rows = false);
    void dropConnectionIfLost();

    ServerSettings m_settings;
    std::unique_ptr<Database> m_db;
    std::shared_ptr<std::atomic<quint64>> m_lost;
    quint64 m_lostSeen = 0;
    std::shared_ptr<StatementGate> m_statements;
    bool m_mayWait = false;
    std::string *m_text = nullptr;
    bool *m_rows = nullptr;
};

// An in-process transport over a handler of its own (for the "local"
// protocol: the application server runs inside the client process).
VANDRA_EXPORT std::shared_ptr<platform::remote::Transport>
makeLocalTransport(ServerSettings settings);

} // namespace appserver
