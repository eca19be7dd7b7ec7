#include "appserver/http/httpserver.h"

#include "appserver/http/calllog.h"
#include "appserver/http/httpconnection.h"
#include "appserver/http/router.h"
#include "appserver/http/tlscontext.h"
#include "appserver/log/serverlog.h"
#include "platform/remote/remoteerror.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

constexpr int kListenBacklog = 512;
// After the process ran out of file descriptors, accepting waits this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

// Idle connections each hold a descriptor: the process may use as many as
// it is allowed to.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

using Loops = std::vector<std::unique_ptr<asio::io_context>>;
using Guards = std::vector<asio::executor_work_guard<asio::io_context::executor_type>>;

// One event loop per I/O thread (by default one per core), each with its
// share of the connections, so that no one loop's lock and wake-ups serve
// them all.
Loops loopsFor(int asked)
{
    const int n = asked > 0 ? asked : int(std::clamp(std::thread::hardware_concurrency(), 2u, 64u));
    Loops loops;
    for (int i = 0; i < n; ++i)
        loops.push_back(std::make_unique<asio::io_context>(1));
    return loops;
}

// Each loop runs until the server stops, with or without connections.
Guards guardsOf(const Loops &loops)
{
    Guards guards;
    for (const auto &loop : loops)
        guards.push_back(asio::make_work_guard(*loop));
    return guards;
}

} // namespace

class HttpServer::Service final
{
public:
    Service(ServerSettings settings, HttpServer::Options options)
        : m_settings(std::move(settings)), m_options(std::move(options)), m_log(m_options.log)
    {
        m_limits.request.maxBodyBytes = m_options.maxBodyBytes;
        m_limits.request.maxHeaderBytes = m_options.maxHeaderBytes;
        m_limits.handshakeTimeout = m_options.handshakeTimeout;
        m_limits.headTimeout = m_options.headTimeout;
        m_limits.requestTimeout = m_options.requestTimeout;
        m_limits.idleTimeout = m_options.idleTimeout;
    }

    void bindAddress();
    void serveUntilStopped();
    void stopServing();
    QDateTime reloadTls();

    int m_port = -1;
    ServerSettings m_settings;
    HttpServer::Options m_options;

private:
    void accept();
    void admit(tcp::socket socket);
    // Once a stop was asked for: waits for the loops to end on their own,
    // at most the stop time-out, then says what was left and ends them.
    void endLoopsInTime();

    HttpConnection::Limits m_limits;
    CallLog m_log;
    std::unique_ptr<Router> m_router;
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex; // guards what follows
    // What new connections' TLS is set up with; each connection holds on to
    // its own, so a reload replaces it without touching them.
    std::shared_ptr<TlsContext> m_tls;
    std::map<std::string, int> m_perAddress;
    int m_open = 0;
    quint64 m_nextId = 0;
    struct Open
    {
        std::weak_ptr<HttpConnection> connection;
        std::string address;
    };
    std::map<quint64, Open> m_connections;

    // A stop asked for, and the loops ended; guarded by m_stopMutex.
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    bool m_stopAsked = false;
    bool m_loopsEnded = false;

    // Under m_mutex: the connection to close for a newcomer when every slot
    // is taken, or nothing when all of them are answering requests. Every
    // connection looked at goes into `held`, which the caller empties after
    // the lock (see admit()).
    std::shared_ptr<HttpConnection> evictable(std::vector<std::shared_ptr<HttpConnection>> &held);

    // Last: their handlers go before what they refer to. The first loop
    // also accepts.
    Loops m_loops = loopsFor(m_options.ioThreads);
    Guards m_busy = guardsOf(m_loops);
    size_t m_nextLoop = 0; // the acceptor's handler only
    asio::io_context &m_io = *m_loops.front();
    tcp::acceptor m_acceptor{m_io};
    asio::steady_timer m_pause{m_io};
};

void HttpServer::Service::bindAddress()
{
    const bool tls = !m_options.tlsCertificate.isEmpty() || !m_options.tlsKey.isEmpty();
    if (tls) {
        if (m_options.tlsCertificate.isEmpty() || m_options.tlsKey.isEmpty()) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("Para HTTPS indique el certificado y la clave TLS "
                                             "juntos (--tls-cert y --tls-key)."));
        }
        auto context = std::make_shared<TlsContext>(m_options.tlsCertificate, m_options.tlsKey);
        std::lock_guard lock(m_mutex);
        m_tls = std::move(context);
    }

    error_code error;
    const asio::ip::address host = asio::ip::make_address(m_options.host.toStdString(), error);
    const tcp::endpoint endpoint(host, quint16(m_options.port));
    if (!error)
        m_acceptor.open(endpoint.protocol(), error);
    // Not SO_REUSEPORT: a second server on the same port must fail, not
    // share it silently.
    if (!error)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(kListenBacklog, error);
    if (error) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("No se pudo escuchar en %1:%2: %3")
                              .arg(m_options.host)
                              .arg(m_options.port)
                              .arg(QString::fromLocal8Bit(std::strerror(error.value()))));
    }
    m_port = m_acceptor.local_endpoint().port();
    raiseDescriptorLimit();

    Router::Options routing;
    routing.workers = m_options.workers;
    routing.signOnWorkers = m_options.signOnWorkers;
    routing.throttle = m_options.throttle;
    m_router = std::make_unique<Router>(m_settings, routing, m_log);
}

void HttpServer::Service::accept()
{
    asio::io_context &loop = *m_loops[m_nextLoop++ % m_loops.size()];
    m_acceptor.async_accept(asio::make_strand(loop),
                            [this](const error_code &error, tcp::socket socket) {
                                if (m_stopping.load() || !m_acceptor.is_open())
                                    return;
                                if (error) {
                                    // Out of descriptors (or a connection reset before it was
                                    // taken): try again shortly rather than spin.
                                    m_pause.expires_after(kAcceptPause);
                                    m_pause.async_wait([this](const error_code &e) {
                                        if (!e)
                                            accept();
                                    });
                                    return;
                                }
                                admit(std::move(socket));
                                accept();
                            });
}

void HttpServer::Service::admit(tcp::socket socket)
{
    error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error)
        return;
    std::string address = peer.address().to_string();
    quint64 id;
    std::shared_ptr<TlsContext> tls;
    // Let go of only after the lock: a connection that closed meanwhile on
    // its own loop ends with the last reference, and its end takes m_mutex.
    std::vector<std::shared_ptr<HttpConnection>> held;
    {
        std::lock_guard lock(m_mutex);
        int &fromThere = m_perAddress[address];
        std::shared_ptr<HttpConnection> evicted;
        if (fromThere < m_options.connectionsPerAddress && m_open >= m_options.connections)
            evicted = evictable(held);
        if ((m_open >= m_options.connections && !evicted) ||
            fromThere >= m_options.connectionsPerAddress) {
            if (fromThere == 0)
                m_perAddress.erase(address);
            // Closed at once: a connection over the limits costs nothing
            // more.
            socket.close(error);
            return;
        }
        // Every slot is taken by connections that wait on their peers: the
        // one of the address holding the most, waiting longest, makes room
        // (it closes shortly; its slot is counted until then).
        if (evicted)
            evicted->evict();
        ++fromThere;
        ++m_open;
        id = m_nextId++;
        tls = m_tls;
        m_connections.emplace(id, Open{std::weak_ptr<HttpConnection>(), address});
    }
    const auto closed = [this, id, address] {
        std::lock_guard lock(m_mutex);
        --m_open;
        m_connections.erase(id);
        if (--m_perAddress[address] <= 0)
            m_perAddress.erase(address);
    };
    auto connection = HttpConnection::start(std::move(socket), std::move(tls), m_limits, *m_router,
                                            QString::fromStdString(address), closed);
    std::lock_guard lock(m_mutex);
    // It may be gone already (a peer that reset at once).
    if (const auto it = m_connections.find(id); it != m_connections.end())
        it->second.connection = connection;
}

std::shared_ptr<HttpConnection>
HttpServer::Service::evictable(std::vector<std::shared_ptr<HttpConnection>> &held)
{
    std::shared_ptr<HttpConnection> chosen;
    int chosenHolds = 0;
    std::chrono::steady_clock::time_point chosenSince;
    held.reserve(m_connections.size());
    for (const auto &[id, open] : m_connections) {
        std::shared_ptr<HttpConnection> c = open.connection.lock();
        if (!c)
            continue;
        held.push_back(c);
        const auto since = c->waitingSince();
        if (!since)
            continue;
        const auto holds = m_perAddress.find(open.address);
        const int count = holds == m_perAddress.end() ? 0 : holds->second;
        if (!chosen || count > chosenHolds || (count == chosenHolds && *since < chosenSince)) {
            chosen = c;
            chosenHolds = count;
            chosenSince = *since;
        }
    }
    return chosen;
}

void HttpServer::Service::serveUntilStopped()
{
    if (!m_stopping.load())
        accept();
    std::vector<std::thread> threads;
    for (size_t i = 1; i < m_loops.size(); ++i)
        threads.emplace_back([loop = m_loops[i].get()] { loop->run(); });
    std::thread watch([this] { endLoopsInTime(); });
    m_io.run();
    for (std::thread &t : threads)
        t.join();
    {
        std::lock_guard lock(m_stopMutex);
        m_loopsEnded = true;
    }
    m_stopWake.notify_all();
    watch.join();
    // Every connection is closed; the workers answer what is queued
    // (nothing by now) and stop.
    m_router.reset();
}

void HttpServer::Service::endLoopsInTime()
{
    std::unique_lock lock(m_stopMutex);
    m_stopWake.wait(lock, [this] { return m_stopAsked || m_loopsEnded; });
    if (m_stopWake.wait_for(lock, m_options.stopTimeout, [this] { return m_loopsEnded; }))
        return;
    lock.unlock();
    int open = 0;
    int answering = 0;
    std::vector<std::shared_ptr<HttpConnection>> held; // let go of after the lock
    {
        std::lock_guard connections(m_mutex);
        open = m_open;
        for (const auto &[id, entry] : m_connections) {
            if (auto c = entry.connection.lock()) {
                if (!c->waitingSince())
                    ++answering;
                held.push_back(std::move(c));
            }
        }
    }
    const qint64 waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_options.stopTimeout).count();
    const QString left =
        open == 1 ? QStringLiteral("queda abierta 1 conexión (%1 con su respuesta sin "
                                   "entregar), que se cierra así")
                        .arg(answering)
                  : QStringLiteral("quedan abiertas %1 conexiones (%2 con su respuesta sin "
                                   "entregar), que se cierran así")
                        .arg(open)
                        .arg(answering);
    serverlog::write(serverlog::Level::Warning,
                     QStringLiteral("El servidor se detiene sin esperar más: tras %1 ms %2.")
                         .arg(waited)
                         .arg(left));
    // What the loops still hold goes with them when the server is destroyed.
    for (const auto &loop : m_loops)
        loop->stop();
}

QDateTime HttpServer::Service::reloadTls()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_tls) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("El servidor no usa TLS: no hay certificado que "
                                             "recargar."));
        }
    }
    // Read outside the lock: connections keep being taken meanwhile.
    auto fresh = std::make_shared<TlsContext>(m_options.tlsCertificate, m_options.tlsKey);
    const QDateTime notAfter = fresh->notAfter();
    std::lock_guard lock(m_mutex);
    m_tls = std::move(fresh);
    return notAfter;
}

void HttpServer::Service::stopServing()
{
    if (m_stopping.exchange(true))
        return;
    {
        std::lock_guard lock(m_stopMutex);
        m_stopAsked = true;
    }
    m_stopWake.notify_all();
    if (m_router)
        m_router->setStopping();
    asio::post(m_io, [this] {
        error_code ignored;
        m_acceptor.close(ignored);
        m_pause.cancel();
        std::vector<std::shared_ptr<HttpConnection>> open;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &[id, entry] : m_connections) {
                if (auto c = entry.connection.lock())
                    open.push_back(std::move(c));
            }
        }
        for (const auto &c : open)
            c->stop();
        // Each loop ends once its last connection is gone.
        for (auto &busy : m_busy)
            busy.reset();
    });
}

HttpServer::HttpServer(ServerSettings settings, Options options)
    : m_service(std::make_unique<Service>(std::move(settings), std::move(options)))
{
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::bind()
{
    m_service->bindAddress();
}

int HttpServer::port() const
{
    return m_service->m_port;
}

QString HttpServer::address() const
{
    QString host = m_service->m_options.host;
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const bool tls = !m_service->m_options.tlsCertificate.isEmpty();
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

bool HttpServer::tls() const
{
    return !m_service->m_options.tlsCertificate.isEmpty();
}

QDateTime HttpServer::reloadTls()
{
    return m_service->reloadTls();
}

void HttpServer::serve()
{
    m_service->serveUntilStopped();
}

void HttpServer::stop()
{
    m_service->stopServing();
}

} // namespace appserver
