// The batch request: the calls of one session in one request, answered in
// order, each with its own error (docs/protocol.md, "batch").
#include "appserver/auth/sessionstore.h"
#include "appserver/db/database.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/service/methods.h"
#include "appserver/service/providers.h"
#include "appserver/service/requesthandler.h"
#include "appserver/service/resolver.h"
#include "appserver/service/statementgate.h"
#include "platform/remote/batch.h"
#include "platform/remote/protocol.h"

#include <optional>

namespace appserver {

namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// The reads between two changes of a batch see one snapshot of the
// database. A change ends it first: the reads after it see what it stored
// (and on SQLite a read held open would keep the write from starting).
class ReadSnapshot final
{
public:
    explicit ReadSnapshot(Database &db) : m_db(db) {}
    ~ReadSnapshot() { release(); }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    void hold()
    {
        if (m_held)
            return;
        m_db.beginReadSnapshot();
        m_held = true;
    }
    void release() noexcept
    {
        if (!m_held)
            return;
        m_held = false;
        m_db.endReadSnapshot();
    }

private:
    Database &m_db;
    bool m_held = false;
};

} // namespace

QJsonObject RequestHandler::batch(Database &db, SessionStore &sessions, const QJsonObject &request,
                                  CallRecord &record)
{
    const protocol::BatchRequest batch = protocol::decodeBatchRequest(request);
    const Session session = sessions.find(batch.session, SessionStore::Check::Later);
    record.account = session.account.code;
    record.target = QString::number(batch.calls.size());
    // One place for the batch: its statements run one after another.
    std::optional<StatementGate::Place> place;
    if (m_statements && m_mayWait) {
        place.emplace(*m_statements, session.account.code);
        if (!*place) {
            record.outcome = QStringLiteral("busy");
            throw AccountBusy();
        }
    }
    QList<QJsonObject> answers;
    answers.reserve(batch.calls.size());
    ReadSnapshot snapshot(db);
    for (const QJsonObject &call : batch.calls) {
        const QJsonObject one = protocol::batchedRequest(call, batch.session);
        try {
            const QString name = protocol::requestName(one);
            if (name == protocol::kFetch) {
                snapshot.hold();
                answers.append(protocol::encodeFetchAnswer(
                    Providers::fetch(db, session, protocol::decodeFetchRequest(one))));
            } else if (name == protocol::kApply) {
                snapshot.release();
                answers.append(protocol::encodeApplyAnswer(
                    Resolver(db).apply(session, protocol::decodeApplyRequest(one))));
            } else if (name == protocol::kCall) {
                snapshot.release();
                answers.append(
                    protocol::encode(Methods(db).call(session, protocol::decodeCallRequest(one))));
            } else {
                throw RemoteError(
                    ErrorCode::BadRequest,
                    QStringLiteral("Solicitud desconocida «%1» en un lote.").arg(name));
            }
        } catch (const RemoteError &e) {
            if (db.connectionLost())
                throw;
            answers.append(protocol::errorAnswer(e.code(), e.message()));
        } catch (const SqlFailure &e) {
            if (db.connectionLost())
                throw;
            answers.append(protocol::errorAnswer(ErrorCode::Database, e.message()));
        } catch (const platform::core::Exception &e) {
            answers.append(protocol::errorAnswer(ErrorCode::Internal, e.message()));
        }
    }
    return protocol::encodeBatchAnswer(answers);
}

} // namespace appserver
