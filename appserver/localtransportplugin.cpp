// The "local" protocol as a transport plug-in: an application server inside
// the client process, over the database the sign-on names. A program that
// never signs on locally never loads it, nor libappserver, libpq or libsodium.
//
// Requests go to a request handler of the transport's own, as over any other
// transport, except fetches: their rows are handed over typed, so an open
// does not encode every value as JSON and decode it again in the same process.
#include "appserver/database.h"
#include "appserver/providers.h"
#include "appserver/requesthandler.h"
#include "appserver/schema.h"
#include "appserver/sessionstore.h"
#include "appserver/sqlfailure.h"
#include "platform/remote/protocol.h"
#include "platform/remote/transportregistry.h"
#include "platform/remote/wire.h"

#include <QScopeGuard>

namespace {

using platform::remote::DataPacket;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

class LocalServerTransport final : public platform::remote::Transport
{
public:
    explicit LocalServerTransport(appserver::ServerSettings settings)
        : m_settings(settings), m_requests(appserver::makeLocalTransport(std::move(settings)))
    {
    }

    QJsonObject send(const QJsonObject &request) override { return m_requests->send(request); }

    // The same steps and failures as the handler's fetch, on a connection of
    // this transport.
    std::optional<DataPacket>
    fetchPacket(const platform::remote::protocol::FetchRequest &request) override
    {
        try {
            appserver::Database &db = database();
            const auto release = qScopeGuard([&db] { db.releaseStatements(); });
            const appserver::Session session =
                appserver::SessionStore(db, m_settings.sessionIdleLimit, m_settings.sessionRecheck)
                    .find(request.session);
            return platform::remote::wire::deliverPacket(
                appserver::Providers::fetch(db, session, request));
        } catch (const RemoteError &) {
            throwIfLost();
            throw;
        } catch (const appserver::SqlFailure &e) {
            throwIfLost();
            throw RemoteError(ErrorCode::Database, e.message());
        } catch (const platform::core::Exception &e) {
            throwIfLost();
            throw RemoteError(ErrorCode::Internal, e.message());
        } catch (...) {
            throwIfLost();
            throw RemoteError(ErrorCode::Internal,
                              QStringLiteral("Error interno del servidor de aplicaciones."));
        }
    }

private:
    appserver::Database &database()
    {
        if (!m_db) {
            appserver::DatabaseOptions options;
            options.readerRole = m_settings.readerRole;
            options.statementTimeout = m_settings.statementTimeout;
            options.answerLimits = m_settings.answerLimits;
            options.keepSqliteStatements = true;
            auto db = std::make_unique<appserver::Database>(
                appserver::DatabaseUrl::parse(m_settings.database),
                appserver::Database::OpenMode::Existing, options);
            appserver::Schema::requireCurrent(*db);
            db->releaseStatements();
            m_db = std::move(db);
        }
        return *m_db;
    }

    // A broken connection fails the fetch under way; the next one reconnects.
    void throwIfLost()
    {
        if (!m_db || !m_db->connectionLost())
            return;
        m_db.reset();
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("Se perdió la conexión con la base de datos; intente de "
                                         "nuevo."));
    }

    appserver::ServerSettings m_settings;
    std::shared_ptr<platform::remote::Transport> m_requests;
    std::unique_ptr<appserver::Database> m_db;
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool
vandraRegisterTransports(quint32 interfaceVersion)
{
    if (interfaceVersion != platform::remote::kTransportPluginInterface)
        return false;
    platform::remote::registerTransport(QStringLiteral("local"), [](const QString &database) {
        appserver::ServerSettings settings;
        settings.database = database;
        return std::make_shared<LocalServerTransport>(std::move(settings));
    });
    return true;
}
