// The "local" protocol as a transport plug-in: an application server inside
// the client process, over the database the sign-on names. A program that
// never signs on locally never loads it, nor libappserver, libpq or libsodium.
//
// Requests go to a request handler of the transport's own, as over any other
// transport, except fetches and applies: their rows are handed over typed, so
// an open or a post does not encode every value as JSON and decode it again
// in the same process.
#include "appserver/auth/sessionstore.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/db/sqlite/sqlitereader.h"
#include "appserver/service/providers.h"
#include "appserver/service/requesthandler.h"
#include "appserver/service/resolver.h"
#include "platform/remote/protocol.h"
#include "platform/remote/transportregistry.h"
#include "platform/remote/wire.h"

#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace {

// A thread of its own with a database connection of its own, made, used
// and closed there (a connection lives in one thread): the fetches that
// come from threads other than the transport's.
class Lane final
{
public:
    using Job = std::function<void(std::unique_ptr<appserver::Database> &db)>;

    Lane() : m_thread([this] { loop(); }) {}
    ~Lane()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;

    // Runs `job` there and waits for it; what it throws comes out here.
    void run(const Job &job)
    {
        const std::lock_guard<std::mutex> one(m_oneAtATime);
        std::promise<void> done;
        std::future<void> ended = done.get_future();
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_job = [&job, &done](std::unique_ptr<appserver::Database> &db) {
                try {
                    job(db);
                    done.set_value();
                } catch (...) {
                    done.set_exception(std::current_exception());
                }
            };
        }
        m_wake.notify_all();
        ended.get();
    }

private:
    void loop()
    {
        std::unique_ptr<appserver::Database> db;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                if (!m_job)
                    break;
                job = std::exchange(m_job, Job());
            }
            job(db);
        }
    }

    std::mutex m_oneAtATime;
    std::mutex m_lock;
    std::condition_variable m_wake;
    Job m_job;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is made
};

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

    bool fetchesFromAnyThread() const override { return true; }
    void setCancelled(bool cancelled) override { m_cancelled.store(cancelled); }

    // The same steps and failures as the handler's fetch, on a connection of
    // this transport; a fetch from another thread runs in the lane, on its
    // connection.
    std::optional<DataPacket>
    fetchPacket(const platform::remote::protocol::FetchRequest &request) override
    {
        return onConnection<std::optional<DataPacket>>([&](auto &&open, auto &&lost) {
            return answerOn(open, request.session, lost,
                            [&request](appserver::Database &db, const appserver::Session &session) {
                                return platform::remote::wire::deliverPacket(
                                    appserver::Providers::fetch(db, session, request));
                            });
        });
    }

    // The handler's batch of fetches, the same way: the session found once,
    // the reads in one snapshot, each read failing on its own.
    // The handler's batch of fetches, read by read as fetchPacket() reads
    // (so without one snapshot across them): run together in one request,
    // a long read after another was about twice as slow. A failure of the
    // session or the way fails the whole batch, as the handler's does.
    std::optional<QList<platform::remote::FetchOutcome>>
    fetchPackets(const QList<platform::remote::protocol::FetchRequest> &requests) override
    {
        QList<platform::remote::FetchOutcome> outcomes;
        for (const platform::remote::protocol::FetchRequest &request : requests) {
            platform::remote::FetchOutcome outcome;
            try {
                outcome.packet = *fetchPacket(request);
            } catch (const RemoteError &e) {
                if (e.code() == ErrorCode::Session || e.code() == ErrorCode::Transport)
                    throw;
                outcome.error = std::current_exception();
            }
            outcomes.append(std::move(outcome));
        }
        return outcomes;
    }

    // The handler's apply on this transport's connection; applies from
    // another thread go through send().
    std::optional<DataPacket>
    applyPacket(const platform::remote::protocol::ApplyRequest &request) override
    {
        if (std::this_thread::get_id() != m_home)
            return std::nullopt;
        return answerOn([this]() -> appserver::Database & { return homeDatabase(); },
                        request.session, [this] { throwIfLost(); },
                        [&request](appserver::Database &db, const appserver::Session &session) {
                            platform::remote::protocol::ApplyRequest delivered = request;
                            delivered.change =
                                platform::remote::wire::deliverChange(request.change);
                            return platform::remote::wire::deliverPacket(
                                appserver::Resolver(db).apply(session, delivered));
                        });
    }

private:
    // Runs `work(open, lost)` on a connection of this transport: its own on
    // its thread, the lane's from any other; `open` gives the connection,
    // `lost` lets a broken one go.
    template <class Result, class Work> Result onConnection(Work &&work)
    {
        if (m_cancelled.load()) {
            throw RemoteError(ErrorCode::Transport,
                              QStringLiteral("Se canceló la llamada al servidor de aplicaciones."));
        }
        if (std::this_thread::get_id() == m_home) {
            const appserver::StatementCancel cancel(m_cancelled);
            return work([this]() -> appserver::Database & { return homeDatabase(); },
                        [this] { throwIfLost(); });
        }
        {
            const std::lock_guard<std::mutex> lock(m_laneLock);
            if (!m_lane)
                m_lane = std::make_unique<Lane>();
        }
        Result result;
        m_lane->run([&](std::unique_ptr<appserver::Database> &db) {
            const appserver::StatementCancel cancel(m_cancelled);
            result = work(
                [&]() -> appserver::Database & {
                    if (!db)
                        db = openDatabase();
                    return *db;
                },
                [&db] {
                    // A broken connection is opened afresh by the next fetch.
                    if (db && db->connectionLost())
                        db.reset();
                });
        });
        return result;
    }

    // The connection of fetches and applies from the transport's thread.
    appserver::Database &homeDatabase()
    {
        if (!m_db)
            m_db = openDatabase();
        return *m_db;
    }

    // The handler's steps and failures around `work`: the session found,
    // what it gives returned.
    template <class Open, class Lost, class Work>
    std::invoke_result_t<Work, appserver::Database &, const appserver::Session &>
    answerOn(Open &&open, const QString &token, Lost &&lost, Work &&work)
    {
        try {
            return translated([&] {
                appserver::Database &db = open();
                // Statements kept prepared hold no lock beyond the request.
                const auto release = qScopeGuard([&db] { db.releaseStatements(); });
                const appserver::Session session =
                    appserver::SessionStore(db, m_settings.sessionIdleLimit,
                                            m_settings.sessionRecheck)
                        .find(token);
                return work(db, session);
            });
        } catch (...) {
            lost();
            throw;
        }
    }

    // What `work` gives; what it throws as the handler answers it.
    template <class Work> static std::invoke_result_t<Work> translated(Work &&work)
    {
        try {
            return work();
        } catch (const RemoteError &) {
            throw;
        } catch (const appserver::SqlFailure &e) {
            throw RemoteError(ErrorCode::Database, e.message());
        } catch (const platform::core::Exception &e) {
            throw RemoteError(ErrorCode::Internal, e.message());
        } catch (...) {
            throw RemoteError(ErrorCode::Internal,
                              QStringLiteral("Error interno del servidor de aplicaciones."));
        }
    }

    std::unique_ptr<appserver::Database> openDatabase() const
    {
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
        return db;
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
    std::unique_ptr<appserver::Database> m_db; // used in m_home only
    const std::thread::id m_home = std::this_thread::get_id();
    std::atomic<bool> m_cancelled{false};
    std::mutex m_laneLock;
    std::unique_ptr<Lane> m_lane; // made by the first read from another thread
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
