#pragma once

#include "platform/core/export.h"

#include "appserver/db/answerlimits.h"
#include "appserver/db/databaseurl.h"
#include "appserver/db/readonlyreader.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <functional>

struct pg_conn;

namespace appserver {

// Reads for the server on PostgreSQL. A client's statement runs
//   - through a connection of its own, signed on as the reader role, which
//     may read the business tables and nothing else (no server table, no
//     writing, no role change: the role is the session's own), and
//   - in a READ ONLY transaction with a statement time limit, after the same
//     checks as everywhere (one statement, a SELECT or WITH);
// so it can neither write nor read what is not meant for clients, and
// whatever settings it changes are reset before the next one. The server's
// own statements run on the server's connection (`owner`, not owned here).
//
// ":NAME" parameters become PostgreSQL's numbered ones and are always bound.
class VANDRA_EXPORT PostgresReader final : public ReadOnlyReader
{
public:
    PostgresReader(pg_conn *owner, DatabaseUrl readerUrl,
                   std::chrono::milliseconds statementTimeout, const AnswerLimits &limits);
    ~PostgresReader() override;
    void setScope(const QList<int> &companies) override;
    PostgresReader(const PostgresReader &) = delete;
    PostgresReader &operator=(const PostgresReader &) = delete;

    platform::remote::DataPacket
    select(const QString &sql, const platform::remote::ParamList &params, Trust trust) override;

    // Opens the reader's connection now (it is otherwise opened by the first
    // client statement) and checks that the role is as limited as it must
    // be. Throws RemoteError (code Database) with what to do.
    void connectReader();

    // Whether the reader's connection broke (the database went away).
    bool connectionLost() const;
    // Whether the database server ended the reader's connection while it
    // sat idle (see closedWhileIdle).
    bool readerClosedWhileIdle();
    // Whether the database server ended `conn` while it sat idle, as a
    // restart ends every backend: it has something to say though nothing
    // was asked, and reading it finds the connection gone. Anything else
    // it said (a notification) stays for the connection's user.
    static bool closedWhileIdle(pg_conn *conn);

    // Called before the reader runs anything on the owner's connection, so
    // that what the owner holds back goes first.
    void setBeforeOwnerUse(std::function<void()> settle) { m_beforeOwnerUse = std::move(settle); }

    // The role client statements run as.
    QString readerUrlUser() const { return m_readerUrl.postgres().user; }
    // The role client statements run as unless the server is told another.
    static QString defaultRole();

private:
    struct TableColumns
    {
        QString table;
        QHash<int, QString> columns; // by attribute number
    };
    const TableColumns &tableOf(pg_conn *conn, unsigned oid);

    pg_conn *m_owner;
    pg_conn *m_reader = nullptr;
    bool m_readerSpoiled = false; // replaced before the next statement
    DatabaseUrl m_readerUrl;
    std::chrono::milliseconds m_statementTimeout;
    std::chrono::milliseconds m_limit; // on every wait (see pgwait.h)
    AnswerLimits m_limits;
    // The companies client statements may see, and what the scope table
    // holds for the reader connection (its backend's process id).
    QList<int> m_scope;
    QList<int> m_scopeWritten;
    int m_scopePid = 0;

    void writeScope();
    void resetReader();
    std::function<void()> m_beforeOwnerUse;
    QHash<unsigned, TableColumns> m_tables;
};

} // namespace appserver
