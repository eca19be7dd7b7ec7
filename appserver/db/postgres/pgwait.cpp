#include "appserver/db/postgres/pgwait.h"

#include "platform/remote/remoteerror.h"

#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `events` can happen on the socket or `deadline` passes;
// false when it passed.
bool ready(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{socket, events, 0};
        const int n = ::poll(&p, 1, int(std::min<qint64>(left.count() + 1, 60000)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // what is wrong shows in libpq's next call
    }
}

[[noreturn]] void noAnswer(PGconn *conn, std::chrono::milliseconds limit)
{
    pgGiveUp(conn);
    throw RemoteError(ErrorCode::Database, pgNoAnswerMessage(limit));
}

// Until a whole result can be read without blocking; false when the
// connection broke (PQgetResult then says so).
bool await(PGconn *conn, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0)
            return false;
        if (flushed == 0)
            break;
        // The server may be sending while it reads: take its bytes too.
        if (!ready(PQsocket(conn), POLLOUT | POLLIN, deadline))
            noAnswer(conn, limit);
        if (!PQconsumeInput(conn))
            return false;
    }
    while (PQisBusy(conn)) {
        if (!ready(PQsocket(conn), POLLIN, deadline))
            noAnswer(conn, limit);
        if (!PQconsumeInput(conn))
            return false;
    }
    return true;
}

PgResult collect(PGconn *conn, bool sent, std::chrono::milliseconds limit)
{
    if (!sent)
        return PgResult();
    // As PQexec: the last result, unless one before it failed.
    PgResult last;
    while (PGresult *r = pgGetResult(conn, limit)) {
        const ExecStatusType status = PQresultStatus(last.get());
        if (!last || (status != PGRES_FATAL_ERROR && status != PGRES_NONFATAL_ERROR))
            last.reset(r);
        else
            PQclear(r);
    }
    return last;
}

} // namespace

void pgNonBlocking(pg_conn *conn)
{
    if (conn && PQstatus(conn) == CONNECTION_OK)
        PQsetnonblocking(conn, 1);
}

pg_result *pgGetResult(pg_conn *conn, std::chrono::milliseconds limit)
{
    // A broken connection answers at once: PQgetResult says what broke.
    if (PQstatus(conn) == CONNECTION_OK)
        await(conn, limit);
    return PQgetResult(conn);
}

PgResult pgNextOutcome(pg_conn *conn, std::chrono::milliseconds limit)
{
    PgResult last;
    while (PGresult *r = pgGetResult(conn, limit))
        last.reset(r);
    return last;
}

void pgDrain(pg_conn *conn, std::chrono::milliseconds limit)
{
    while (PGresult *r = pgGetResult(conn, limit))
        PQclear(r);
}

PgResult pgExec(pg_conn *conn, const char *sql, std::chrono::milliseconds limit)
{
    return collect(conn, PQsendQuery(conn, sql) != 0, limit);
}

PgResult pgExecParams(pg_conn *conn, const char *sql, int count, const unsigned *types,
                      const char *const *values, const int *lengths, const int *formats,
                      std::chrono::milliseconds limit)
{
    return collect(
        conn, PQsendQueryParams(conn, sql, count, types, values, lengths, formats, 0) != 0, limit);
}

PgResult pgExecPrepared(pg_conn *conn, const char *name, int count, const char *const *values,
                        const int *lengths, const int *formats, std::chrono::milliseconds limit)
{
    return collect(conn, PQsendQueryPrepared(conn, name, count, values, lengths, formats, 0) != 0,
                   limit);
}

void pgGiveUp(pg_conn *conn)
{
    // libpq reads end-of-file next and calls the connection broken; its
    // close later sends nothing that could wait.
    ::shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn);
}

std::chrono::milliseconds pgWaitLimit(std::chrono::milliseconds statementTimeout)
{
    return statementTimeout + std::chrono::milliseconds(500);
}

QByteArray pgConnectOptions(const QByteArray &info, std::chrono::milliseconds limit)
{
    const qint64 ms = qMax<qint64>(limit.count(), 1000);
    // libpq counts whole seconds, and takes 2 at the least.
    const QByteArray seconds = QByteArray::number(qMax<qint64>(2, (ms + 999) / 1000));
    const QList<std::pair<QByteArray, QByteArray>> wanted{
        {"connect_timeout", seconds}, {"keepalives", "1"},
        {"keepalives_idle", "10"},    {"keepalives_interval", "5"},
        {"keepalives_count", "3"},    {"tcp_user_timeout", QByteArray::number(ms)},
    };
    QByteArray out;
    for (const auto &[key, value] : wanted) {
        if (info.contains(key + '=') || info.contains(key + " ="))
            continue;
        out += ' ' + key + '=' + value;
    }
    return out.trimmed();
}

QString pgNoAnswerMessage(std::chrono::milliseconds limit)
{
    const qint64 seconds = qMax<qint64>(1, (limit.count() + 999) / 1000);
    return QStringLiteral("La base de datos no respondió en %1 s; se abandonó la conexión. "
                          "Intente de nuevo en unos momentos; si sigue sin responder, avise al "
                          "administrador.")
        .arg(seconds);
}

} // namespace appserver
