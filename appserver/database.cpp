#include "appserver/database.h"

#include "appserver/databasemessage.h"
#include "appserver/pgvalue.h"
#include "appserver/postgresconnection.h"
#include "appserver/postgresdialect.h"
#include "appserver/postgresreader.h"
#include "appserver/sqlfailure.h"
#include "appserver/sqlitedialect.h"
#include "appserver/sqlitereader.h"
#include "platform/remote/remoteerror.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QUrl>

#include <libpq-fe.h>

#include <atomic>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("appserver-%1").arg(++counter);
}

struct Counters
{
    std::atomic<quint64> executed{0};
    std::atomic<quint64> prepared{0};
};
Counters s_counters;

} // namespace

Database::Database(const DatabaseUrl &url, OpenMode mode, const DatabaseOptions &options)
    : m_url(url), m_connectionName(nextConnectionName()),
      m_keepStatements(url.kind() == DatabaseUrl::Kind::PostgreSql || options.keepSqliteStatements)
{
    if (isPostgres())
        openPostgres(options);
    else
        openSqlite(mode, options);
}

void Database::openSqlite(OpenMode mode, const DatabaseOptions &options)
{
    if (mode == OpenMode::Existing && !QFileInfo::exists(m_url.target())) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("No existe la base de datos «%1»; créela con "
                                         "«vandra-appserver init».")
                              .arg(m_url.displayName()));
    }
    m_dialect = std::make_unique<SqliteDialect>();
    const QFileInfo file(m_url.target());
    // access() answers for the process's real rights and for a read-only
    // mount; a folder the process cannot write holds no journal either.
    m_readOnly = m_url.readOnlyRequested() ||
                 (file.exists() && (!file.isWritable() || !QFileInfo(file.path()).isWritable()));
    QString name = m_url.target();
    // Asked for, read-only for SQLite itself, which holds for root as well.
    QString connectOptions =
        m_url.readOnlyRequested()
            ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
            : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    QSqlError error;
    bool open = connectSqlite(name, connectOptions, &error);
    if (!open && m_readOnly) {
        // A WAL file in a folder the process may not write, without its
        // shared-memory file beside it, reads only as immutable: no process
        // can be writing it then.
        name = QStringLiteral("file:%1?immutable=1")
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_url.target(), "/")));
        connectOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;"
                                        "QSQLITE_BUSY_TIMEOUT=10000");
        open = connectSqlite(name, connectOptions, &error);
    }
    if (!open)
        throw SqlFailure(QStringLiteral("abrir «%1»").arg(m_url.displayName()), error);
    try {
        m_reader =
            std::make_unique<SqliteReader>(name, m_connectionName + "-ro", options.statementTimeout,
                                           options.answerLimits, name != m_url.target());
    } catch (...) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

// Opens the server's own connection and reads from it once; false with the
// failure, the connection removed again.
bool Database::connectSqlite(const QString &name, const QString &connectOptions, QSqlError *error)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(name);
        db.setConnectOptions(connectOptions);
        if (db.open()) {
            QSqlQuery query(db);
            // A first read creates the journal files the read-only connection
            // needs but may not create itself.
            if (query.exec(QStringLiteral("PRAGMA foreign_keys = ON")) &&
                query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                return true;
            *error = query.lastError();
        } else {
            *error = db.lastError();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    return false;
}

void Database::requireWritable() const
{
    if (m_readOnly)
        throw RemoteError(ErrorCode::Database, readOnlyDatabaseMessage());
}

void Database::openPostgres(const DatabaseOptions &options)
{
    m_dialect = std::make_unique<PostgresDialect>();
    const DatabaseUrl::Postgres &pg = m_url.postgres();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        db.setHostName(pg.host);
        if (pg.port > 0)
            db.setPort(pg.port);
        db.setDatabaseName(pg.database);
        db.setUserName(pg.user);
        db.setPassword(pg.password);
        db.setConnectOptions(m_url.driverOptions());
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            // The URL names the server and account: for the log, not the user.
            throw RemoteError(ErrorCode::Database, openFailureMessage(m_url.displayName(), error));
        }
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 ||
                                 qstrcmp(handle.typeName(), "pg_conn*") == 0))
            m_pgconn = *static_cast<PGconn *const *>(handle.constData());
        if (m_pgconn)
            m_pg =
                std::make_unique<PostgresConnection>(static_cast<PGconn *>(m_pgconn), db.driver());
    }
    if (!m_pgconn) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("El controlador de PostgreSQL no da acceso a su "
                                         "conexión."));
    }
    try {
        // Notices (a cascade, a transaction already open) are no news to the
        // server and would only fill its output.
        exec(QStringLiteral("SET client_min_messages = warning"));
    } catch (...) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
    const QString role =
        options.readerRole.isEmpty() ? PostgresReader::defaultRole() : options.readerRole;
    auto reader =
        std::make_unique<PostgresReader>(static_cast<PGconn *>(m_pgconn), m_url.asUser(role),
                                         options.statementTimeout, options.answerLimits);
    reader->setBeforeOwnerUse([pg = m_pg.get()] { pg->settle(); });
    m_reader = std::move(reader);
}

Database::~Database()
{
    m_prepared.clear();
    m_dataVersion.reset();
    m_reader.reset();
    m_pg.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString Database::readerRole() const
{
    if (!isPostgres())
        return QString();
    return static_cast<const PostgresReader *>(m_reader.get())->readerUrlUser();
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &binds, const QString &what)
{
    ++s_counters.executed;
    if (m_pg) {
        bool prepared = false;
        QSqlQuery query = m_pg->exec(sql, binds, what, &prepared);
        if (prepared)
            ++s_counters.prepared;
        return query;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (binds.isEmpty()) {
        // Not every statement can be prepared (PostgreSQL prepares only
        // queries and changes of rows).
        if (!query.exec(sql))
            throw SqlFailure(what, query.lastError());
        return query;
    }
    // Prepared once per connection: on PostgreSQL each would otherwise cost
    // a PREPARE and a DEALLOCATE besides its EXECUTE, on SQLite a parse and
    // a plan. PostgreSQL answers with every row at once and keeps nothing
    // open; an SQLite statement not run to its end holds its read snapshot,
    // so only a user that releases them after each request keeps them
    // (releaseStatements()), and a writing transaction resets them before it
    // begins. Callers are done
    // with a result before they run the same statement again.
    if (!m_keepStatements) {
        if (!query.prepare(sql))
            throw SqlFailure(what, query.lastError());
        ++s_counters.prepared;
        for (const QVariant &value : binds)
            query.addBindValue(value);
        if (!query.exec())
            throw SqlFailure(what, query.lastError());
        return query;
    }
    auto prepared = m_prepared.find(sql);
    if (prepared == m_prepared.end()) {
        if (!query.prepare(sql))
            throw SqlFailure(what, query.lastError());
        ++s_counters.prepared;
        if (m_prepared.size() >= 256)
            m_prepared.clear();
        prepared = m_prepared.emplace(sql, std::move(query));
    }
    QSqlQuery &statement = *prepared;
    for (qsizetype i = 0; i < binds.size(); ++i)
        statement.bindValue(int(i), binds[i]);
    if (!statement.exec()) {
        const QSqlError error = statement.lastError();
        m_prepared.erase(prepared);
        throw SqlFailure(what, error);
    }
    // The one deliberate copy: the caller's query and the cached statement
    // share the prepared result (see above).
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return statement;
    QT_WARNING_POP
}

void Database::releaseStatements() noexcept
{
    if (isPostgres())
        return;
    for (QSqlQuery &statement : m_prepared) {
        if (statement.isActive())
            statement.finish();
    }
}

qint64 Database::dataVersion()
{
    ++s_counters.executed;
    if (!m_dataVersion) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("PRAGMA data_version")))
            throw SqlFailure(QStringLiteral("leer la versión de la base de datos"),
                             query.lastError());
        ++s_counters.prepared;
        m_dataVersion = std::move(query);
    }
    QSqlQuery &query = *m_dataVersion;
    if (!query.exec() || !query.next()) {
        const QSqlError error = query.lastError();
        m_dataVersion.reset();
        throw SqlFailure(QStringLiteral("leer la versión de la base de datos"), error);
    }
    const qint64 version = query.value(0).toLongLong();
    // Read to its end, so that it holds no snapshot.
    query.finish();
    return version;
}

Database::StatementCounts Database::statementCounts()
{
    return {s_counters.executed.load(), s_counters.prepared.load(), pgRoundTrips()};
}

void Database::execAlong(const QString &sql, const QVariantList &binds, const QString &what,
                         std::function<void(QSqlQuery &)> verify)
{
    if (!m_pg) {
        QSqlQuery query = exec(sql, binds, what);
        verify(query);
        return;
    }
    ++s_counters.executed;
    bool prepared = false;
    m_pg->along(sql, binds, what, std::move(verify), &prepared);
    if (prepared)
        ++s_counters.prepared;
}

void Database::settle()
{
    if (m_pg)
        m_pg->settle();
}

void Database::dropWaiting()
{
    if (m_pg)
        m_pg->dropCheck();
}

bool Database::hasTable(const QString &name)
{
    QSqlQuery query =
        exec(m_dialect->tableExistsSql(), {name}, QStringLiteral("buscar la tabla %1").arg(name));
    return query.next();
}

void Database::scopeReads(const QList<int> &companies)
{
    m_reader->setScope(companies);
}

platform::remote::DataPacket Database::select(const QString &sql,
                                              const platform::remote::ParamList &params,
                                              ReadOnlyReader::Trust trust)
{
    if (!m_pg || trust != ReadOnlyReader::Trust::Client)
        return m_reader->select(sql, params, trust);
    // What waits on the server's connection goes beside the read: one
    // round trip for both.
    m_pg->sendAlong();
    platform::remote::DataPacket packet;
    try {
        packet = m_reader->select(sql, params, trust);
    } catch (...) {
        // A check that does not hold says more than the read's failure.
        m_pg->collect();
        throw;
    }
    m_pg->collect();
    return packet;
}

void Database::connectReader()
{
    if (isPostgres())
        static_cast<PostgresReader *>(m_reader.get())->connectReader();
}

bool Database::connectionLost() const
{
    if (!isPostgres())
        return false;
    return PQstatus(static_cast<PGconn *>(m_pgconn)) != CONNECTION_OK ||
           static_cast<const PostgresReader *>(m_reader.get())->connectionLost();
}

Transaction::Transaction(Database &db) : m_db(db)
{
    m_db.requireWritable();
    // A statement left open would keep the snapshot the write starts from.
    m_db.releaseStatements();
    m_db.exec(m_db.dialect().beginWriteSql(), {}, QStringLiteral("iniciar la transacción"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_db.exec(QStringLiteral("ROLLBACK"), {}, QStringLiteral("deshacer la transacción"));
    } catch (...) {
        // The connection is gone or the database already rolled back.
    }
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"), {}, QStringLiteral("confirmar la transacción"));
    m_open = false;
}

} // namespace appserver
