#include "appserver/service/requesthandler.h"

#include "appserver/auth/accounts.h"
#include "appserver/auth/sessionstore.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/service/changeids.h"
#include "appserver/service/methods.h"
#include "appserver/service/providers.h"
#include "appserver/service/resolver.h"
#include "appserver/service/statementgate.h"
#include "platform/remote/batch.h"
#include "platform/remote/localtransport.h"
#include "platform/remote/protocol.h"
#include "platform/remote/wire.h"

#include <QScopeGuard>

namespace appserver {

namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

RequestHandler::RequestHandler(ServerSettings settings,
                               std::shared_ptr<std::atomic<quint64>> lostConnections,
                               std::shared_ptr<StatementGate> statements)
    : m_settings(std::move(settings)), m_lost(std::move(lostConnections)),
      m_statements(std::move(statements))
{
    if (!m_lost)
        m_lost = std::make_shared<std::atomic<quint64>>(0);

    m_lostSeen = m_lost->load();
}

RequestHandler::~RequestHandler() = default;

void RequestHandler::open()
{
    quint64 lost = m_lost->load();
    if (m_db && lost == m_lostSeen) {
        if (!m_db->closedWhileIdle())
            return;
        // The database server ended it while it sat idle (a restart):
        // nothing of this request went out yet, so it runs on a new one, and
        // the other workers' connections went the same way.
        lost = ++*m_lost;
    }
    // Another handler found the database gone: this connection went with it.
    m_db.reset();
    m_lostSeen = lost;
    DatabaseOptions options;
    options.readerRole = m_settings.readerRole;
    options.statementTimeout = m_settings.statementTimeout;
    options.answerLimits = m_settings.answerLimits;
    options.keepSqliteStatements = true;
    auto db = std::make_unique<Database>(DatabaseUrl::parse(m_settings.database),
                                         Database::OpenMode::Existing, options);
    Schema::requireCurrent(*db);
    db->releaseStatements();
    m_db = std::move(db);
}

void RequestHandler::dropConnectionIfLost()
{
    if (m_db && m_db->connectionLost()) {
        m_db.reset();
        m_lostSeen = ++*m_lost;
    }
}

QJsonObject RequestHandler::handle(const QJsonObject &request, CallRecord *record, bool *busy,
                                   std::string *text, bool *rows) noexcept
{
    CallRecord local;
    CallRecord &r = record ? *record : local;
    r = CallRecord();
    if (busy)
        *busy = false;
    m_mayWait = busy != nullptr;
    m_text = text;
    if (text)
        text->clear();
    m_rows = text && rows && *rows ? rows : nullptr;
    if (rows)
        *rows = false;
    QJsonObject answer;
    // A failure the database layer put in words of its own (one that did
    // not answer in time) is told as it is, not as a lost connection.
    bool told = false;
    // Statements kept prepared hold no rows or snapshot between requests;
    // a text written by an attempt that then failed is not the answer.
    const auto release = qScopeGuard([this, &answer] {
        if (m_db)
            m_db->releaseStatements();
        if (m_text && !answer.isEmpty()) {
            m_text->clear();
            if (m_rows)
                *m_rows = false;
        }
        m_text = nullptr;
        m_rows = nullptr;
    });
    try {
        try {
            answer = settled(request, r);
        } catch (const SessionChanged &) {
            // What ran is undone or unsent; the session is read afresh.
            answer = settled(request, r);
        }
        r.outcome = QStringLiteral("ok");
        return answer;
    } catch (const AccountBusy &) {
        if (busy)
            *busy = true;
        return QJsonObject();
    } catch (const RemoteError &e) {
        answer = protocol::errorAnswer(e.code(), e.message());
        told = e.code() == ErrorCode::Database;
    } catch (const SqlFailure &e) {
        answer = protocol::errorAnswer(ErrorCode::Database, e.message());
    } catch (const platform::core::Exception &e) {
        answer = protocol::errorAnswer(ErrorCode::Internal, e.message());
    } catch (...) {
        answer = protocol::errorAnswer(
            ErrorCode::Internal, QStringLiteral("Error interno del servidor de aplicaciones."));
    }
    try {
        if (m_db && m_db->connectionLost()) {
            dropConnectionIfLost();
            if (!told) {
                answer = protocol::errorAnswer(
                    ErrorCode::Database,
                    QStringLiteral(
                        "Se perdió la conexión con la base de datos; intente de nuevo."));
            }
        }
    } catch (...) {
    }
    r.outcome = answer.value(QStringLiteral("error"))
                    .toObject()
                    .value(QStringLiteral("code"))
                    .toString(QStringLiteral("internal"));
    return answer;
}

bool RequestHandler::healthy(QString *why) noexcept
{
    try {
        open();
        m_db->exec(QStringLiteral("SELECT 1"), {}, QStringLiteral("comprobar la conexión"));
        return true;
    } catch (const platform::core::Exception &e) {
        dropConnectionIfLost();
        if (why)
            *why = e.message();
    } catch (...) {
        if (why)
            *why = QStringLiteral("Error interno del servidor de aplicaciones.");
    }
    return false;
}

// An answer, a failure too, leaves only for a session whose check held.
QJsonObject RequestHandler::settled(const QJsonObject &request, CallRecord &record)
{
    try {
        QJsonObject answer = dispatch(request, record);
        m_db->settle();
        return answer;
    } catch (const SessionChanged &) {
        throw;
    } catch (const AccountBusy &) {
        // Not answered now: the request comes again, with its own check.
        m_db->dropWaiting();
        throw;
    } catch (...) {
        // Nothing waits to be judged on a connection that broke or was
        // given up; the failure as it came says what happened.
        if (m_db && !m_db->connectionLost())
            m_db->settle();
        throw;
    }
}

QJsonObject RequestHandler::dispatch(const QJsonObject &request, CallRecord &record)
{
    const QString name = protocol::requestName(request);
    record.request = name;
    open();
    Database &db = *m_db;
    SessionStore sessions(db, m_settings.sessionIdleLimit, m_settings.sessionRecheck);

    if (name == protocol::kLogin) {
        const protocol::LoginRequest login = protocol::decodeLoginRequest(request);
        if (!m_settings.databaseAlias.isEmpty() &&
            login.database.compare(m_settings.databaseAlias, Qt::CaseInsensitive) != 0) {
            throw RemoteError(ErrorCode::NotFound,
                              QStringLiteral("El servidor de aplicaciones no tiene la base de "
                                             "datos «%1».")
                                  .arg(login.database));
        }
        Accounts accounts(db);
        const auto account = accounts.authenticate(login.user, login.password);
        if (!account) {
            throw RemoteError(ErrorCode::Unauthorized,
                              QStringLiteral("Usuario o contraseña incorrectos"));
        }
        record.account = account->code;
        protocol::LoginAnswer answer;
        // Like expired sessions, identifiers of old changes go when someone
        // signs on.
        if (!db.isReadOnly())
            ChangeIds(db).forgetOlderThan(ChangeIds::kKeptFor);
        answer.session.server = {m_settings.serverGuid, m_settings.serverName};
        answer.session.account = *account;
        answer.session.companies = accounts.companies(account->code);
        answer.token = sessions.open(*account, answer.session.companies);
        return protocol::encode(answer);
    }
    if (name == protocol::kLogout) {
        sessions.close(protocol::logoutToken(request));
        return QJsonObject();
    }
    if (name == protocol::kFetch) {
        protocol::FetchRequest fetch = protocol::decodeFetchRequest(request);
        // Binary rows are written from the typed columns the reader fills,
        // without a QVariant per value.
        if (m_rows)
            fetch.form = platform::remote::RowForm::Columns;
        record.target = fetch.provider;
        const Session session = sessions.find(fetch.session, SessionStore::Check::Later);
        record.account = session.account.code;
        if (!m_statements || !m_mayWait)
            return packetAnswer(Providers::fetch(db, session, fetch), true);
        const StatementGate::Place place(*m_statements, session.account.code);
        if (!place) {
            record.outcome = QStringLiteral("busy");
            throw AccountBusy();
        }
        return packetAnswer(Providers::fetch(db, session, fetch), true);
    }
    if (name == protocol::kApply) {
        const protocol::ApplyRequest apply = protocol::decodeApplyRequest(request);
        record.target = apply.provider;
        const Session session = sessions.find(apply.session, SessionStore::Check::Later);
        record.account = session.account.code;
        return packetAnswer(Resolver(db).apply(session, apply));
    }
    if (name == protocol::kCall) {
        const protocol::CallRequest call = protocol::decodeCallRequest(request);
        record.target = call.method;
        const Session session = sessions.find(call.session, SessionStore::Check::Later);
        record.account = session.account.code;
        return protocol::encode(Methods(db).call(session, call));
    }
    if (name == protocol::kBatch)
        return batch(db, sessions, request, record);
    throw RemoteError(ErrorCode::BadRequest,
                      QStringLiteral("Solicitud desconocida «%1».").arg(name));
}

QJsonObject RequestHandler::packetAnswer(const platform::remote::DataPacket &packet, bool rows)
{
    if (!m_text)
        return protocol::encodeFetchAnswer(packet);
    // Rows without fields are beyond the binary form; JSON carries them.
    if (rows && m_rows && (!packet.fields.isEmpty() || packet.rowCount() == 0)) {
        const QByteArray bytes = platform::remote::wire::encodePacketRows(packet);
        m_text->assign(bytes.constData(), size_t(bytes.size()));
        *m_rows = true;
        return QJsonObject();
    }
    const QByteArray text = protocol::encodePacketAnswerText(
        packet.columns ? platform::remote::withRows(packet) : packet);
    m_text->assign(text.constData(), size_t(text.size()));
    return QJsonObject();
}

std::shared_ptr<platform::remote::Transport> makeLocalTransport(ServerSettings settings)
{
    auto handler = std::make_shared<RequestHandler>(std::move(settings));
    return std::make_shared<platform::remote::LocalTransport>(
        [handler](const QJsonObject &request) { return handler->handle(request); });
}

} // namespace appserver
