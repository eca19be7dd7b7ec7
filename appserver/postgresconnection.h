#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

struct pg_conn;
class QSqlDriver;

namespace appserver {

// The server's own statements on PostgreSQL, through libpq on the Qt
// driver's connection (which keeps the session settings the driver gave
// it). Each statement is prepared once per connection, its values bound by
// the protocol rather than spelled into an EXECUTE; a BEGIN waits and
// travels in one flight with the statement after it, and a transaction with
// nothing in it costs nothing. Failures are SqlFailures, as through QtSql.
class PostgresConnection final
{
public:
    PostgresConnection(pg_conn *conn, const QSqlDriver *driver);
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // `prepared` tells whether the statement was prepared now.
    QSqlQuery exec(const QString &sql, const QVariantList &binds, const QString &what,
                   bool *prepared);

    // Sends what waits, before something else runs on the connection.
    void settle();

private:
    pg_conn *m_conn;
    const QSqlDriver *m_driver;
    bool m_beginWaits = false;
    QHash<QString, QByteArray> m_names; // prepared statements by text
};

} // namespace appserver
