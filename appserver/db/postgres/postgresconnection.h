#pragma once

#include "platform/core/export.h"

#include "appserver/db/postgres/pgvalue.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;
class QSqlDriver;

namespace appserver {

// The server's own statements on PostgreSQL, through libpq on the Qt
// driver's connection (which keeps the session settings the driver gave
// it). Each statement is prepared once per connection, its values bound by
// the protocol rather than spelled into an EXECUTE; a BEGIN waits and
// travels in one flight with the statement after it, and a transaction with
// nothing in it costs nothing. A check (see along()) waits too and travels
// with the next flight, on this connection or beside a read on another.
// Failures are SqlFailures, as through QtSql; a wait for an answer longer
// than `waitLimit` gives the connection up (see pgwait.h).
class VANDRA_EXPORT PostgresConnection final
{
public:
    PostgresConnection(pg_conn *conn, const QSqlDriver *driver,
                       std::chrono::milliseconds waitLimit);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // `prepared` tells whether the statement was prepared now.
    QSqlQuery exec(const QString &sql, const QVariantList &binds, const QString &what,
                   bool *prepared);

    // A query whose rows `verify` judges (throwing when they say the work
    // must not go on), run first in the next flight: with the next
    // statement, or sent by sendAlong() beside another connection's flight.
    // Its rows are judged before those of anything sent after it are used.
    void along(const QString &sql, const QVariantList &binds, const QString &what,
               std::function<void(QSqlQuery &)> verify, bool *prepared);
    // Sends the waiting check, if any, without waiting for its answer
    // (collect() takes it); the flight this rides beside is the round trip.
    void sendAlong();
    // Takes the answer of a check sent with sendAlong() and judges it.
    void collect();
    // Sends what waits, before something else runs on the connection, and
    // judges the check's answer.
    void settle();
    // Drops a check not sent yet: the work it was to confirm will not be
    // answered.
    void dropCheck();
    // Gives the connection up (see pgwait.h), with whatever waits on it.
    void giveUp();

private:
    struct Check
    {
        QString sql;
        QVariantList binds;
        QString what;
        std::function<void(QSqlQuery &)> verify;
    };
    struct Part;
    Part part(const QString &sql, const QVariantList &binds) const;
    bool send(const Part &part);
    // What stands for a part of the flight under way: its outcome, or the
    // failure of its preparation.
    PgResult receive(const Part &part, bool *prepared);
    void judge(const Check &check, const pg_result *r) const;
    // One flight: the waiting check and BEGIN, then `statement` if any. The
    // check is judged first; the outcome is the statement's, or the
    // BEGIN's when that failed.
    PgResult flight(const Part *statement, const QString &what, bool *prepared);
    QSqlQuery toQuery(const pg_result *r) const;
    [[noreturn]] void fail(const QString &what, const pg_result *r) const;

    pg_conn *m_conn;
    const QSqlDriver *m_driver;
    std::chrono::milliseconds m_limit;
    bool m_beginWaits = false;
    std::optional<Check> m_check;
    std::unique_ptr<Part> m_sent;       // the check sent by sendAlong()
    mutable quint64 m_serial = 0;       // names of prepared statements
    QHash<QString, QByteArray> m_names; // prepared statements by text
};

} // namespace appserver
