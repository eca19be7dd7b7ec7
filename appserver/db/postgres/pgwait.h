#pragma once

#include "platform/core/export.h"

#include "appserver/db/postgres/pgvalue.h"

#include <QByteArray>

#include <chrono>

struct pg_conn;
struct pg_result;

namespace appserver {

// Every wait of the server on PostgreSQL has a limit, so that a database
// that stops answering (a network partition, not a refused connection) fails
// the request in time instead of holding its worker until the network comes
// back. The connection is then given up: its socket is shut down, so libpq
// calls it broken and nothing half-answered is ever read from it again.
// Connections are used in libpq's non-blocking mode (pgNonBlocking); what is
// sent is flushed while waiting.

// Puts `conn` in non-blocking mode: a send never waits for the network.
VANDRA_EXPORT void pgNonBlocking(pg_conn *conn);

// PQgetResult, after waiting at most `limit` for a whole result; null at the
// end of a statement's results, as PQgetResult. Throws RemoteError (code
// Database, pgNoAnswerMessage) when the limit passes, the connection given
// up; a broken connection gives null, as PQgetResult does.
VANDRA_EXPORT pg_result *pgGetResult(pg_conn *conn, std::chrono::milliseconds limit);
// The outcome of the next statement: its last result (pgNextOutcome with a
// limit on each wait).
VANDRA_EXPORT PgResult pgNextOutcome(pg_conn *conn, std::chrono::milliseconds limit);
// Reads and drops whatever results remain.
VANDRA_EXPORT void pgDrain(pg_conn *conn, std::chrono::milliseconds limit);

// PQexec, PQexecParams and PQexecPrepared with the wait limited: null when
// the statement could not be sent.
VANDRA_EXPORT PgResult pgExec(pg_conn *conn, const char *sql, std::chrono::milliseconds limit);
VANDRA_EXPORT PgResult pgExecParams(pg_conn *conn, const char *sql, int count,
                                    const unsigned *types, const char *const *values,
                                    const int *lengths, const int *formats,
                                    std::chrono::milliseconds limit);
VANDRA_EXPORT PgResult pgExecPrepared(pg_conn *conn, const char *name, int count,
                                      const char *const *values, const int *lengths,
                                      const int *formats, std::chrono::milliseconds limit);

// Shuts the connection's socket down (see above).
VANDRA_EXPORT void pgGiveUp(pg_conn *conn);

// How long a wait on the database may last: the statement time limit, and
// a little more, so that the database's own cancellation of a slow
// statement speaks first.
VANDRA_EXPORT std::chrono::milliseconds pgWaitLimit(std::chrono::milliseconds statementTimeout);

// The options of a connection string that bound its making and that notice
// a silent peer (keepalives, TCP's own limit on unacknowledged data), for
// `limit`; an option the URL already gives is left to it.
VANDRA_EXPORT QByteArray pgConnectOptions(const QByteArray &info, std::chrono::milliseconds limit);

// "La base de datos no respondió…": what a request hears when its wait
// passed the limit.
VANDRA_EXPORT QString pgNoAnswerMessage(std::chrono::milliseconds limit);

} // namespace appserver
