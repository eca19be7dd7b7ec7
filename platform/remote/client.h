#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"
#include "platform/remote/protocol.h"
#include "platform/remote/readcache.h"
#include "platform/remote/transport.h"

#include <QHash>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
//
// With setKeepsReads(true) (a user's connection; off by default, so that a
// tool or a test sees each fetch reach the server), a fetch repeated with
// the same provider, command text and parameters is answered from the
// earlier answer, without a request, until this client
// stores anything (apply), signs on or off, or forgetReads() (a refresh, a
// change of company). A store is sent together with the reads it names and
// those used most lately (one batch), so that what the screen shows next is
// read after the store in the same request.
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
    // With RowForm::Columns the rows may come column by column
    // (DataPacket::columns) from a transport inside the process.
    DataPacket fetch(const QString &provider, const QString &commandText,
                     const ParamList &params = {}, RowForm form = RowForm::Rows);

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
                     const Wait &wait, RowForm form = RowForm::Rows);

    // A few reads in one request (a batch), with the transport's call on a
    // worker thread while `wait` runs here and given up as the waiting
    // fetch is. Each read gets its own outcome, in order; a read answered
    // already (keepsReads()) is not asked again, and the rows that come are
    // kept as a fetch keeps them. Throws when the request as a whole fails
    // (given up, no session, the server unreachable). Nothing (no request)
    // from a server without batches: the reads are then fetched one by one.
    std::optional<QList<FetchOutcome>> fetchTogether(const QList<protocol::FetchRequest> &reads,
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
    //
    // The change carries an identifier of its own, so that a transport that
    // lost the answer sends it again and the server stores it once. The
    // identifier is kept until an answer comes: the same change applied
    // again after a failure of the way (the user posting once more) goes
    // with the same identifier, and gets the first answer if it was stored.
    // `along`: reads to make right after the store, in the same request, so
    // that their fetches that follow find them answered.
    DataPacket apply(const QString &provider, const QString &mainTable, bool auditFields,
                     const RowChange &change, const QList<protocol::FetchRequest> &along = {});

    // Calls a server method by name with positional arguments. Arguments
    // passed by reference receive their values after the call; the method's
    // result is returned (null when it has none).
    QVariant call(const QString &method, QList<CallArgument> &args);

    // Closes the session on the server; does nothing when none is open. The
    // local session is forgotten even when the server cannot be reached.
    void logout();

    // Whether the server takes several calls in one request (batch()).
    bool batches() const;
    // Whether repeated reads are answered from earlier answers (see above).
    void setKeepsReads(bool keeps);
    bool keepsReads() const { return m_keepsReads; }
    // Several calls in one request: fetch, apply and call requests (their
    // session member is not needed), answered in order, each answer an
    // answer or an error answer of its own. Throws when the request as a
    // whole fails (no session, the server unreachable).
    QList<QJsonObject> batch(const QList<QJsonObject> &calls);

    // Asks in one request for the reads among `reads` that are not answered
    // already, so that the fetches that follow find them answered. Never
    // throws: a read that failed is not kept, and its fetch asks again.
    // Does nothing on a server without batches or without keepsReads().
    //
    // `calls` (method calls that only read, such as a program's path) go in
    // the same request; the answer of each is kept for the first call() with
    // the same method and arguments, which then sends nothing, and is
    // dropped with the reads kept.
    void readAhead(const QList<protocol::FetchRequest> &reads,
                   const QList<protocol::CallRequest> &calls = {});
    // Forgets the answers kept for repeated reads.
    void forgetReads();
    // Forgets the answer kept for one read: its next fetch asks the server
    // (a figure another user may have changed since), and the rest stay.
    void forgetRead(const QString &provider, const QString &commandText,
                    const ParamList &params = {});

    // The request call() sends for `method` and `args` (without session).
    static protocol::CallRequest callRequest(const QString &method,
                                             const QList<CallArgument> &args);

private:
    QJsonObject send(const QJsonObject &request, bool repeatable = false);
    // The transport's answer to `request`, from a worker thread while the
    // RequestWait waiter runs here when there is one.
    QJsonObject deliver(const QJsonObject &request, bool repeatable);
    const QString &token() const;
    // Runs `work` (a call of the transport) on a worker thread while `wait`
    // runs here, one request at a time on the way; given up: RemoteError
    // (code Transport) at once, the transport told to end the call, and the
    // next request of this client waits until it has ended.
    void runWaited(const Wait &wait, std::function<void()> work);
    // Waits for a call given up before and makes the transport usable again.
    void settle();
    std::optional<DataPacket> findRead(const protocol::FetchRequest &request) const;
    void keepRead(const protocol::FetchRequest &request, const DataPacket &packet);
    // Sends a change (with the reads to make after it) and decodes its answer.
    DataPacket store(const protocol::ApplyRequest &request,
                     const QList<protocol::FetchRequest> &along);
    // Keeps the packets of the answers that are no error; `used` as ReadCache::keep.
    void keepAnswers(const QList<protocol::FetchRequest> &reads, const QList<QJsonObject> &answers,
                     bool used);

    // The reads a store sends along at most.
    static constexpr qsizetype kReadsAfterStore = 32;
    // The calls of one batch at most; more go in further requests.
    static constexpr qsizetype kMaxBatchCalls = 1000;

    // What tells two method calls apart, without keeping their arguments
    // (they may hold a password) as they are.
    static QByteArray callKey(const protocol::CallRequest &request);

    std::shared_ptr<Transport> m_transport;
    ReadCache m_reads;
    // Answers of calls asked ahead, by callKey(), each for one use.
    QHash<QByteArray, QJsonObject> m_calls;
    bool m_keepsReads = false;
    QString m_token;
    SessionInfo m_session;
    // The change whose answer has not come yet, and its identifier.
    QJsonObject m_unanswered;
    QString m_unansweredId;
    std::thread m_abandoned;
    // Held while the transport carries a request: one at a time, also when
    // a repaint during a wait asks for something.
    std::shared_ptr<std::mutex> m_line = std::make_shared<std::mutex>();
    bool m_cancelled = false;
};

} // namespace platform::remote
