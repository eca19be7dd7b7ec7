/*
 * Turns one JSON request into one JSON answer. handle() wraps dispatch(), which connects if
 * needed, picks the branch by the request's name and passes the decoded request to the class that
 * does the work; whatever is thrown on the way becomes an error answer. Fetch, apply and call
 * first look up the session their request names, while login opens one and logout closes it. The
 * database connection in m_db is what lasts from one request to the next.
 */
#include "appserver/requesthandler.h"

#include "appserver/accounts.h"
#include "appserver/database.h"
#include "appserver/methods.h"
#include "appserver/providers.h"
#include "appserver/resolver.h"
#include "appserver/schema.h"
#include "appserver/sessionstore.h"
#include "appserver/sqlfailure.h"
#include "platform/remote/localtransport.h"
#include "platform/remote/protocol.h"

namespace appserver {

namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

RequestHandler::RequestHandler(ServerSettings settings) : m_settings(std::move(settings)) {}

// Defined here, where Database is a complete type: the header only declares it, and unique_ptr
// needs the whole type to delete it.
RequestHandler::~RequestHandler() = default;

void RequestHandler::open()
{
    if (m_db)
        return;
    auto db = std::make_unique<Database>(DatabaseUrl::parse(m_settings.database),
                                         Database::OpenMode::Existing);
    // m_db is set only after this check passes. If it throws, the new connection is closed and
    // m_db stays empty, so the next request tries again, perhaps after the schema has been brought
    // up to date.
    Schema::requireCurrent(*db);
    m_db = std::move(db);
}

QJsonObject RequestHandler::handle(const QJsonObject &request) noexcept
{
    try {
        return dispatch(request);
    } catch (const RemoteError &e) {
        return protocol::errorAnswer(e.code(), e.message());
    } catch (const SqlFailure &e) {
        return protocol::errorAnswer(ErrorCode::Database, e.message());
    } catch (const platform::ui::Exception &e) {
        return protocol::errorAnswer(ErrorCode::Internal, e.message());
    } catch (...) {
        // What is of none of the types above gets a fixed text, since nothing can be read from it.
        return protocol::errorAnswer(ErrorCode::Internal,
                                     QStringLiteral("Error interno del servidor de aplicaciones."));
    }
}

QJsonObject RequestHandler::dispatch(const QJsonObject &request)
{
    const QString name = protocol::requestName(request);
    // Returns at once when already connected. Called within handle()'s try, so a database that
    // cannot be opened is an answer to the client and not the end of the server.
    open();
    Database &db = *m_db;
    SessionStore sessions(db, m_settings.sessionIdleLimit);

    if (name == protocol::kLogin) {
        const protocol::LoginRequest login = protocol::decodeLoginRequest(request);
        // Without an alias the name the client gives is not compared. With one, upper and lower
        // case are the same: the alias "Ventas" accepts "VENTAS".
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
        protocol::LoginAnswer answer;
        // Opened only after authenticate() has returned an account, so a refused login leaves no
        // session behind.
        answer.token = sessions.open(account->code);
        answer.session.server = {m_settings.serverGuid, m_settings.serverName};
        answer.session.account = *account;
        answer.session.companies = accounts.companies(account->code);
        return protocol::encode(answer);
    }
    if (name == protocol::kLogout) {
        const QJsonValue token = request.value(QStringLiteral("session"));
        // A request without "session" passes an empty token. The session is not looked up first,
        // and the answer is an empty object.
        sessions.close(token.toString());
        return QJsonObject();
    }
    if (name == protocol::kFetch) {
        const protocol::FetchRequest fetch = protocol::decodeFetchRequest(request);
        // The token is inside the request, so decoding comes first; the session found then goes
        // with the request to the provider.
        const Session session = sessions.find(fetch.session);
        return protocol::encodeFetchAnswer(Providers::fetch(db, session, fetch));
    }
    if (name == protocol::kApply) {
        const protocol::ApplyRequest apply = protocol::decodeApplyRequest(request);
        const Session session = sessions.find(apply.session);
        return protocol::encodeApplyAnswer(Resolver(db).apply(session, apply));
    }
    if (name == protocol::kCall) {
        const protocol::CallRequest call = protocol::decodeCallRequest(request);
        const Session session = sessions.find(call.session);
        return protocol::encode(Methods(db).call(session, call));
    }
    throw RemoteError(ErrorCode::BadRequest,
                      QStringLiteral("Solicitud desconocida «%1».").arg(name));
}

std::shared_ptr<platform::remote::Transport> makeLocalTransport(ServerSettings settings)
{
    auto handler = std::make_shared<RequestHandler>(std::move(settings));
    // The lambda shares ownership of the handler, which therefore lives as long as the transport
    // keeps the function. Nothing is opened here; the first request connects.
    return std::make_shared<platform::remote::LocalTransport>(
        [handler](const QJsonObject &request) { return handler->handle(request); });
}

} // namespace appserver
