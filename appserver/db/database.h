#pragma once

#include "platform/core/export.h"

#include "appserver/db/databaseoptions.h"
#include "appserver/db/databaseurl.h"
#include "appserver/db/dialect.h"
#include "appserver/db/readonlyreader.h"

#include <QSqlQuery>

#include <chrono>
#include <functional>
#include <memory>

namespace appserver {

class DatabaseBackend;

// One worker's connection to the server's database: a read-write connection
// for the server's own statements, and a read-only reader for every SELECT
// that returns rows to a client. What differs between the databases is the
// backend's (DatabaseBackend, one per database) or the dialect's. Create and
// use it in one thread.
class VANDRA_EXPORT Database final
{
public:
    enum class OpenMode {
        Existing, // the database must exist (serving)
        Create,   // an SQLite file is created when missing (init)
    };

    // Throws RemoteError (code Database) or SqlFailure when it cannot connect.
    Database(const DatabaseUrl &url, OpenMode mode, const DatabaseOptions &options = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DatabaseUrl &url() const { return m_url; }
    const Dialect &dialect() const;
    // What the URL names; the database's own answers are the backend's.
    // SQLite: the file is open for reading only (asked for with "?mode=ro",
    // or the process may not write the file or its folder). Sessions are
    // then kept in this process (see SessionStore) and every change is
    // refused.
    bool isReadOnly() const;
    // Throws RemoteError (code Database) with the read-only message when the
    // database cannot take changes.
    void requireWritable() const;
    // The role client statements run as (PostgreSQL), else empty.
    QString readerRole() const;

    // Runs one statement of the server's own, with positional bound values
    // ("?") when there are any. `what` completes "Error de la base de datos
    // al ..." in the SqlFailure thrown on failure.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {},
                   const QString &what = QStringLiteral("ejecutar una instrucción"));

    // Runs one write of the server's own that commits by itself (outside a
    // Transaction) and returns the rows its RETURNING gives, each value as
    // exec()'s query would give it; run to its end, so a failure to commit
    // throws too. On SQLite it goes straight through the sqlite3 API, kept
    // prepared: no per-run column description, no named-binding look-up.
    QList<QVariantList> writeReturning(const QString &sql, const QVariantList &binds,
                                       const QString &what);
    // A query of the server's own whose rows `verify` judges, throwing when
    // they say the request must not go on. PostgreSQL runs it with the next
    // flight of statements (first among them, and judged before their rows
    // are used) or beside the next client read; settle() runs it when
    // nothing else came. Elsewhere it runs now.
    void execAlong(const QString &sql, const QVariantList &binds, const QString &what,
                   std::function<void(QSqlQuery &)> verify);
    // Runs and judges what waits (see execAlong), before an answer leaves.
    void settle();
    // Drops what waits (see execAlong) when no answer will leave.
    void dropWaiting();

    bool hasTable(const QString &name);

    // Resets every statement kept prepared that still holds rows (SQLite:
    // its read snapshot); a request calls it when it is done.
    void releaseStatements() noexcept;

    // How many of the server's own statements this process ran and
    // prepared (through exec), for tests that count a request's work.
    struct StatementCounts
    {
        quint64 executed = 0;
        quint64 prepared = 0;
        // PostgreSQL: the flights of statements the process waited for, on
        // any connection (see pgRoundTrips()).
        quint64 roundTrips = 0;
        // PostgreSQL: the statements sent for requests (see pgStatements()).
        quint64 pgStatements = 0;
    };
    static StatementCounts statementCounts();

    // Whether dataVersion() tells of changes (SQLite); where it does not, the
    // database tells of them by notices (PostgreSQL, see sessionwatch).
    bool hasDataVersion() const;
    // SQLite: a number that changes whenever another connection (of this
    // process or another) commits a change to the file. Its read lasts until
    // the next statement of this object (a select included) or
    // releaseStatements(). Elsewhere -1, at no cost.
    qint64 dataVersion();
    const QString &connectionName() const { return m_connectionName; }

    // A read-only statement (see ReadOnlyReader).
    // The companies whose rows the next reads see (the session's).
    void scopeReads(const QList<int> &companies);
    // The client reads between the two see one snapshot (a batch's reads);
    // no write of this object may run in between.
    void beginReadSnapshot();
    void endReadSnapshot() noexcept;
    platform::remote::DataPacket
    select(const QString &sql, const platform::remote::ParamList &params,
           ReadOnlyReader::Trust trust,
           platform::remote::RowForm form = platform::remote::RowForm::Rows);

    // Opens now what client statements read through (PostgreSQL: the reader
    // role's connection) and checks it; nothing on SQLite.
    void connectReader();

    // Whether a connection to the database server broke; this object is then
    // of no further use and a new one must be opened.
    bool connectionLost() const;
    // Whether the database server ended a connection of this object while
    // it sat idle (it restarted): nothing sent on it would arrive, and a new
    // object serves. Looks without waiting.
    bool closedWhileIdle();

private:
    DatabaseUrl m_url;
    QString m_connectionName;
    std::unique_ptr<DatabaseBackend> m_backend;
};

// One writing transaction; rolled back unless committed.
class VANDRA_EXPORT Transaction final
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_open = true;
};

} // namespace appserver
