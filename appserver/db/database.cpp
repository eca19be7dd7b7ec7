#include "appserver/db/database.h"

#include "appserver/db/databasemessage.h"
#include "appserver/db/history.h"
#include "appserver/db/postgres/pgvalue.h"
#include "appserver/db/postgres/postgresconnection.h"
#include "appserver/db/postgres/postgresdialect.h"
#include "appserver/db/postgres/postgresreader.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/db/sqlite/sqlitedialect.h"
#include "appserver/db/sqlite/sqlitereader.h"
#include "platform/remote/remoteerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

// A new database file holds the accounts' password hashes: only its owner
// reads it, whatever the umask (SQLite gives its journals the same mode).
void createPrivateFile(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // Already there (or not to be made here): SQLite says what is wrong.
}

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
    if (mode == OpenMode::Create && !m_url.readOnlyRequested())
        createPrivateFile(m_url.target());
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
            // The triggers that append the history call them.
            History::registerSqliteFunctions(sqliteHandleOf(db));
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
    for (sqlite3_stmt *statement : std::as_const(m_writes))
        sqlite3_finalize(statement);
    m_writes.clear();
    m_prepared.clear();
    sqlite3_finalize(m_dataVersion);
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
    releaseVersion();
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
    m_keptRan = true;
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

namespace {

// What the Qt driver binds as NULL.
bool isNullBind(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    default:
        return false;
    }
}

// The value as the Qt driver binds it.
int bindSqlite(sqlite3_stmt *statement, int at, const QVariant &value)
{
    if (isNullBind(value))
        return sqlite3_bind_null(statement, at);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
        return sqlite3_bind_int(statement, at, value.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, at, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, at, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, at, bytes->constData(), int(bytes->size()),
                                 SQLITE_TRANSIENT);
    }
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(statement, at, text.utf16(), int(text.size()) * 2,
                                   SQLITE_TRANSIENT);
    }
    }
}

// A column of a result row as the Qt driver reads it.
QVariant sqliteColumn(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(statement, column)),
                       sqlite3_column_bytes16(statement, column) / 2);
    }
}

// The failure as the Qt driver reports it.
QSqlError sqliteError(sqlite3 *handle, const char *driverText, int code)
{
    return QSqlError(QCoreApplication::translate("QSQLiteResult", driverText),
                     QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(handle))),
                     QSqlError::StatementError, QString::number(code));
}

} // namespace

QList<QVariantList> Database::writeReturning(const QString &sql, const QVariantList &binds,
                                             const QString &what)
{
    QList<QVariantList> rows;
    if (isPostgres()) {
        QSqlQuery query = exec(sql, binds, what);
        while (query.next()) {
            QVariantList row;
            for (int i = 0, n = query.record().count(); i < n; ++i)
                row.append(query.value(i));
            rows.append(row);
        }
        if (query.lastError().isValid())
            throw SqlFailure(what, query.lastError());
        return rows;
    }
    releaseVersion();
    ++s_counters.executed;
    if (!sqliteHandle())
        throw SqlFailure(what, QSqlError(QStringLiteral("Sin conexión SQLite"), QString(),
                                         QSqlError::ConnectionError));
    sqlite3_stmt *statement = m_writes.value(sql);
    if (!statement) {
        const int rc =
            sqlite3_prepare16_v2(m_sqlite, sql.utf16(), int(sql.size()) * 2, &statement, nullptr);
        if (rc != SQLITE_OK) {
            const QSqlError error = sqliteError(m_sqlite, "Unable to execute statement", rc);
            sqlite3_finalize(statement);
            throw SqlFailure(what, error);
        }
        ++s_counters.prepared;
        if (m_writes.size() >= 64) {
            for (sqlite3_stmt *kept : std::as_const(m_writes))
                sqlite3_finalize(kept);
            m_writes.clear();
        }
        m_writes.insert(sql, statement);
    }
    for (qsizetype i = 0; i < binds.size(); ++i) {
        const int rc = bindSqlite(statement, int(i) + 1, binds[i]);
        if (rc != SQLITE_OK) {
            const QSqlError error = sqliteError(m_sqlite, "Unable to bind parameters", rc);
            sqlite3_reset(statement);
            throw SqlFailure(what, error);
        }
    }
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            QVariantList row;
            const int columns = sqlite3_column_count(statement);
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.append(sqliteColumn(statement, c));
            rows.append(std::move(row));
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        const QSqlError error = sqliteError(m_sqlite, "Unable to fetch row", rc);
        sqlite3_reset(statement);
        throw SqlFailure(what, error);
    }
    sqlite3_reset(statement);
    return rows;
}

void Database::releaseStatements() noexcept
{
    releaseVersion();
    if (isPostgres() || !m_keptRan)
        return;
    for (QSqlQuery &statement : m_prepared) {
        if (statement.isActive())
            statement.finish();
    }
    m_keptRan = false;
}

sqlite3 *Database::sqliteHandle()
{
    if (!m_sqlite)
        m_sqlite = sqliteHandleOf(QSqlDatabase::database(m_connectionName, false));
    return m_sqlite;
}

qint64 Database::dataVersion()
{
    ++s_counters.executed;
    // On the connection's own handle: one step of SQLite, asked before every
    // request a remembered session serves.
    if (!m_dataVersion) {
        sqlite3 *db = sqliteHandle();
        sqlite3_stmt *stmt = nullptr;
        if (!db || sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr) != SQLITE_OK) {
            const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
            sqlite3_finalize(stmt);
            throw SqlFailure(QStringLiteral("leer la versión de la base de datos"),
                             QSqlError(why, why, QSqlError::StatementError));
        }
        ++s_counters.prepared;
        m_dataVersion = stmt;
    }
    releaseVersion();
    const int rc = sqlite3_step(m_dataVersion);
    if (rc == SQLITE_ROW) {
        // Left on its row until the request's next statement: a read of the
        // reader's connection then finds the file's read lock already taken
        // by this process, so a request takes it once rather than twice.
        m_versionHeld = true;
        return sqlite3_column_int64(m_dataVersion, 0);
    }
    const QString why = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_dataVersion)));
    sqlite3_finalize(m_dataVersion);
    m_dataVersion = nullptr;
    throw SqlFailure(QStringLiteral("leer la versión de la base de datos"),
                     QSqlError(why, why, QSqlError::StatementError));
}

void Database::releaseVersion() noexcept
{
    if (m_versionHeld) {
        sqlite3_reset(m_dataVersion);
        m_versionHeld = false;
    }
}

Database::StatementCounts Database::statementCounts()
{
    return {s_counters.executed.load(), s_counters.prepared.load(), pgRoundTrips(), pgStatements()};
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

void Database::beginReadSnapshot()
{
    m_reader->beginSnapshot();
}

void Database::endReadSnapshot() noexcept
{
    m_reader->endSnapshot();
}

platform::remote::DataPacket Database::select(const QString &sql,
                                              const platform::remote::ParamList &params,
                                              ReadOnlyReader::Trust trust,
                                              platform::remote::RowForm form)
{
    const auto release = qScopeGuard([this] { releaseVersion(); });
    if (!m_pg && form == platform::remote::RowForm::Columns)
        return m_reader->selectColumns(sql, params, trust);
    if (!m_pg || trust == ReadOnlyReader::Trust::Server)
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

bool Database::closedWhileIdle()
{
    if (!isPostgres())
        return false;
    return PostgresReader::closedWhileIdle(static_cast<PGconn *>(m_pgconn)) ||
           static_cast<PostgresReader *>(m_reader.get())->readerClosedWhileIdle();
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
