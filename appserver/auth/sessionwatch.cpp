#include "appserver/auth/sessionwatch.h"

#include "appserver/auth/sessioncache.h"
#include "appserver/db/postgres/pgwait.h"
#include "appserver/log/serverlog.h"
#include "platform/remote/remoteerror.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace appserver::sessionwatch {

namespace {

constexpr quint64 kNever = std::numeric_limits<quint64>::max();
// A lost connection is opened again this often; a quiet one is asked
// whether it is still there this often, so that a loss its socket does not
// show is found within about this time too.
constexpr int kRetryMsecs = 500;
constexpr int kQuietMsecs = 500;
// How long the watch waits for an answer (or a connection) before it takes
// the connection for lost: a database that stops answering is noticed, and
// one that answers again is heard again, within about this time.
constexpr std::chrono::milliseconds kAnswerLimit{2000};
// A database without the triggers is asked again this often (after `init`).
constexpr int kNoTriggersMsecs = 30000;
// The channel the triggers notify on; each notice begins with its schema.
constexpr const char *kListen = "LISTEN vandra_sesiones";
} // namespace

const char *const kApplicationName = "vandra-avisos";

namespace {

class Watch final
{
public:
    explicit Watch(QByteArray connectInfo)
        : m_info(connectInfo + ' ' + pgConnectOptions(connectInfo, kAnswerLimit))
    {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_thread = std::thread([this] { run(); });
    }

    ~Watch()
    {
        m_stopping = true;
        const quint64 one = 1;
        if (::write(m_wake, &one, sizeof one) < 0) {
            // The poll's time limit ends the wait anyway.
        }
        m_thread.join();
        ::close(m_wake);
    }

    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    bool trusts(quint64 epoch) const { return epoch >= m_trustedFrom.load(); }

private:
    void run();
    // Opens the connection and listens; false (nothing open) when it cannot,
    // with how long to wait before trying again.
    bool listen(int *retryMsecs);
    void lost();
    void hear(const char *payload);
    bool ping();
    // Waits up to `ms` for the connection's input (or only for the stop);
    // false when stopping.
    bool wait(int ms, bool *readable);

    const QByteArray m_info;
    std::atomic<bool> m_stopping{false};
    std::atomic<quint64> m_trustedFrom{kNever};
    int m_wake = -1;
    PGconn *m_conn = nullptr;
    QByteArray m_schema;
    bool m_warned = false;
    bool m_gone = false; // the server's tables are not there: the watch ends
    std::thread m_thread;
};

bool Watch::wait(int ms, bool *readable)
{
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_conn ? PQsocket(m_conn) : -1, POLLIN, 0}};
    *readable = false;
    const int n = ::poll(fds, m_conn ? 2 : 1, ms);
    if (m_stopping)
        return false;
    *readable = n > 0 && m_conn && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    return true;
}

// One statement of the watch's own, its wait limited; null when it failed
// to arrive or to be answered in time (the connection is then lost).
PGresult *ask(PGconn *conn, const char *sql)
{
    try {
        return pgExec(conn, sql, kAnswerLimit).release();
    } catch (const platform::remote::RemoteError &) {
        return nullptr;
    }
}

bool Watch::listen(int *retryMsecs)
{
    *retryMsecs = kRetryMsecs;
    m_conn = PQconnectdb(m_info.constData());
    PQsetNoticeProcessor(m_conn, serverlog::postgresNotice, nullptr);
    pgNonBlocking(m_conn);
    bool listening = PQstatus(m_conn) == CONNECTION_OK;
    if (listening) {
        // Without the triggers nothing would ever be heard.
        PGresult *r =
            ask(m_conn, "SELECT current_schema(), (SELECT count(*) FROM pg_catalog.pg_trigger "
                        "WHERE tgname LIKE 'vandra_sesiones%' AND tgrelid IN "
                        "(to_regclass('app_session'), to_regclass('app_account'), "
                        "to_regclass('app_account_company'))), "
                        "to_regclass('app_session') IS NOT NULL");
        const bool read = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        m_schema = read ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        listening = read && QByteArray(PQgetvalue(r, 0, 1)).toInt() >= 4;
        m_gone = read && PQgetvalue(r, 0, 2)[0] != 't';
        PQclear(r);
        if (read && !listening)
            *retryMsecs = kNoTriggersMsecs;
        if (read && !listening && !m_gone && !m_warned) {
            m_warned = true;
            serverlog::write(serverlog::Level::Warning,
                             QStringLiteral("La base de datos no avisa de los cambios de las "
                                            "sesiones, y cada solicitud comprueba la suya en ella; "
                                            "ejecute «vandra-appserver init» para que avise."));
        }
    }
    if (listening) {
        PGresult *r = ask(m_conn, kListen);
        listening = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (!listening) {
        PQfinish(m_conn);
        m_conn = nullptr;
        return false;
    }
    // What changed before now was not heard: forgotten, and only what is
    // read from now on answers from memory.
    m_trustedFrom = SessionCache::instance().clear();
    return true;
}

void Watch::lost()
{
    m_trustedFrom = kNever;
    SessionCache::instance().clear();
    PQfinish(m_conn);
    m_conn = nullptr;
}

// "schema s token-hash" or "schema a account".
void Watch::hear(const char *payload)
{
    const QByteArray text(payload);
    const qsizetype space = text.indexOf(' ');
    if (space < 0 || text.size() < space + 4 || text.left(space) != m_schema ||
        text.at(space + 2) != ' ')
        return;
    const QString key = QString::fromUtf8(text.mid(space + 3));
    if (text.at(space + 1) == 's')
        SessionCache::instance().removeSession(key);
    else
        SessionCache::instance().removeAccount(key);
}

bool Watch::ping()
{
    PGresult *r = ask(m_conn, "SELECT to_regclass('app_session') IS NOT NULL");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    // The server's tables are gone (the schema was dropped): nothing more
    // will be heard, and nothing will be served from them either.
    m_gone = ok && PQgetvalue(r, 0, 0)[0] != 't';
    PQclear(r);
    return ok && !m_gone;
}

void Watch::run()
{
    bool readable = false;
    auto pinged = std::chrono::steady_clock::now();
    while (!m_stopping && !m_gone) {
        if (!m_conn) {
            int retry = 0;
            if (!listen(&retry) && (m_gone || !wait(retry, &readable)))
                break;
            continue;
        }
        if (!wait(kQuietMsecs, &readable))
            break;
        // The connection is asked every so often whether it is still there
        // (however busy the channel is with other schemas' notices): a
        // server that went away without closing the socket shows here.
        const auto now = std::chrono::steady_clock::now();
        const bool due = now - pinged >= std::chrono::milliseconds(kQuietMsecs);
        if (due)
            pinged = now;
        if ((readable && !PQconsumeInput(m_conn)) || (due && !ping())) {
            if (m_gone)
                break;
            lost();
            continue;
        }
        while (PGnotify *notice = PQnotifies(m_conn)) {
            hear(notice->extra);
            PQfreemem(notice);
        }
        if (PQstatus(m_conn) != CONNECTION_OK)
            lost();
    }
    m_trustedFrom = kNever;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

// The connection tells what it is in the database's list of activity,
// unless the operator named the server's connections.
QByteArray watchInfo(const DatabaseUrl &url)
{
    QByteArray info = url.connectInfo();
    for (const auto &option : url.postgres().options) {
        if (option.first == QLatin1String("application_name"))
            return info;
    }
    return info + " application_name='" + kApplicationName + ' ' +
           QByteArray::number(qint64(::getpid())) + '\'';
}

class Watches final
{
public:
    static Watches &instance()
    {
        // The cache first, so that it outlives the watches that use it.
        SessionCache::instance();
        static Watches watches;
        return watches;
    }

    const Watch &of(const DatabaseUrl &url)
    {
        std::lock_guard lock(m_mutex);
        std::unique_ptr<Watch> &watch = m_watches[url.target()];
        if (!watch)
            watch = std::make_unique<Watch>(watchInfo(url));
        return *watch;
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::unique_ptr<Watch>> m_watches;
};

const Watch &watchOf(const DatabaseUrl &url)
{
    // Asked at every request: the last one each thread used is at hand.
    thread_local QString target;
    thread_local const Watch *watch = nullptr;
    if (!watch || target != url.target()) {
        watch = &Watches::instance().of(url);
        target = url.target();
    }
    return *watch;
}

} // namespace

bool trusts(const DatabaseUrl &url, quint64 epoch)
{
    return watchOf(url).trusts(epoch);
}

bool listens(const DatabaseUrl &url)
{
    return watchOf(url).trusts(kNever - 1);
}

} // namespace appserver::sessionwatch
