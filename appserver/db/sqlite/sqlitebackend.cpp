#include "appserver/db/sqlite/sqlitebackend.h"

#include "appserver/db/databaseoptions.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/db/sqlite/sqlitedialect.h"
#include "appserver/db/sqlite/sqlitereader.h"
#include "platform/remote/remoteerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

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

SqliteBackend::SqliteBackend(const DatabaseUrl &url, const QString &connectionName, bool create,
                             const DatabaseOptions &options,
                             const std::function<void(sqlite3 *)> &setUp)
    : m_url(url), m_connectionName(connectionName), m_dialect(std::make_unique<SqliteDialect>()),
      m_keepStatements(options.keepSqliteStatements)
{
    if (!create && !QFileInfo::exists(m_url.target())) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("No existe la base de datos «%1»; créela con "
                                         "«vandra-appserver init».")
                              .arg(m_url.displayName()));
    }
    if (create && !m_url.readOnlyRequested())
        createPrivateFile(m_url.target());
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
    bool open = connect(name, connectOptions, setUp, &error);
    if (!open && m_readOnly) {
        // A WAL file in a folder the process may not write, without its
        // shared-memory file beside it, reads only as immutable: no process
        // can be writing it then.
        name = QStringLiteral("file:%1?immutable=1")
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_url.target(), "/")));
        connectOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;"
                                        "QSQLITE_BUSY_TIMEOUT=10000");
        open = connect(name, connectOptions, setUp, &error);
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
bool SqliteBackend::connect(const QString &name, const QString &connectOptions,
                            const std::function<void(sqlite3 *)> &setUp, QSqlError *error)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(name);
        db.setConnectOptions(connectOptions);
        if (db.open()) {
            if (setUp)
                setUp(sqliteHandleOf(db));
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

SqliteBackend::~SqliteBackend()
{
    for (sqlite3_stmt *statement : std::as_const(m_writes))
        sqlite3_finalize(statement);
    m_writes.clear();
    m_prepared.clear();
    sqlite3_finalize(m_dataVersion);
    m_reader.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

const Dialect &SqliteBackend::dialect() const
{
    return *m_dialect;
}

QSqlQuery SqliteBackend::exec(const QString &sql, const QVariantList &binds, const QString &what,
                              bool *prepared)
{
    *prepared = false;
    releaseVersion();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (binds.isEmpty()) {
        // Not every statement can be prepared.
        if (!query.exec(sql))
            throw SqlFailure(what, query.lastError());
        return query;
    }
    // Prepared once per connection: each would otherwise cost a parse and a
    // plan. A statement not run to its end holds its read snapshot, so only
    // a user that releases them after each request keeps them
    // (releaseStatements()), and a writing transaction resets them before it
    // begins. Callers are done with a result before they run the same
    // statement again.
    if (!m_keepStatements) {
        if (!query.prepare(sql))
            throw SqlFailure(what, query.lastError());
        *prepared = true;
        for (const QVariant &value : binds)
            query.addBindValue(value);
        if (!query.exec())
            throw SqlFailure(what, query.lastError());
        return query;
    }
    auto kept = m_prepared.find(sql);
    if (kept == m_prepared.end()) {
        if (!query.prepare(sql))
            throw SqlFailure(what, query.lastError());
        *prepared = true;
        if (m_prepared.size() >= 256)
            m_prepared.clear();
        kept = m_prepared.emplace(sql, std::move(query));
    }
    QSqlQuery &statement = *kept;
    m_keptRan = true;
    for (qsizetype i = 0; i < binds.size(); ++i)
        statement.bindValue(int(i), binds[i]);
    if (!statement.exec()) {
        const QSqlError failure = statement.lastError();
        m_prepared.erase(kept);
        throw SqlFailure(what, failure);
    }
    // The one deliberate copy: the caller's query and the cached statement
    // share the prepared result (see above).
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return statement;
    QT_WARNING_POP
}

QList<QVariantList> SqliteBackend::writeReturning(const QString &sql, const QVariantList &binds,
                                                  const QString &what, bool *prepared)
{
    *prepared = false;
    QList<QVariantList> rows;
    releaseVersion();
    if (!handle())
        throw SqlFailure(what, QSqlError(QStringLiteral("Sin conexión SQLite"), QString(),
                                         QSqlError::ConnectionError));
    sqlite3_stmt *statement = m_writes.value(sql);
    if (!statement) {
        const int rc =
            sqlite3_prepare16_v2(m_sqlite, sql.utf16(), int(sql.size()) * 2, &statement, nullptr);
        if (rc != SQLITE_OK) {
            const QSqlError failure = sqliteError(m_sqlite, "Unable to execute statement", rc);
            sqlite3_finalize(statement);
            throw SqlFailure(what, failure);
        }
        *prepared = true;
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
            const QSqlError failure = sqliteError(m_sqlite, "Unable to bind parameters", rc);
            sqlite3_reset(statement);
            throw SqlFailure(what, failure);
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
        const QSqlError failure = sqliteError(m_sqlite, "Unable to fetch row", rc);
        sqlite3_reset(statement);
        throw SqlFailure(what, failure);
    }
    sqlite3_reset(statement);
    return rows;
}

void SqliteBackend::releaseStatements() noexcept
{
    releaseVersion();
    if (!m_keptRan)
        return;
    for (QSqlQuery &statement : m_prepared) {
        if (statement.isActive())
            statement.finish();
    }
    m_keptRan = false;
}

sqlite3 *SqliteBackend::handle()
{
    if (!m_sqlite)
        m_sqlite = sqliteHandleOf(QSqlDatabase::database(m_connectionName, false));
    return m_sqlite;
}

qint64 SqliteBackend::dataVersion(bool *prepared)
{
    *prepared = false;
    // On the connection's own handle: one step of SQLite, asked before every
    // request a remembered session serves.
    if (!m_dataVersion) {
        sqlite3 *db = handle();
        sqlite3_stmt *stmt = nullptr;
        if (!db || sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr) != SQLITE_OK) {
            const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
            sqlite3_finalize(stmt);
            throw SqlFailure(QStringLiteral("leer la versión de la base de datos"),
                             QSqlError(why, why, QSqlError::StatementError));
        }
        *prepared = true;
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

void SqliteBackend::releaseVersion() noexcept
{
    if (m_versionHeld) {
        sqlite3_reset(m_dataVersion);
        m_versionHeld = false;
    }
}

platform::remote::DataPacket SqliteBackend::select(const QString &sql,
                                                   const platform::remote::ParamList &params,
                                                   ReadOnlyReader::Trust trust,
                                                   platform::remote::RowForm form)
{
    const auto release = qScopeGuard([this] { releaseVersion(); });
    if (form == platform::remote::RowForm::Columns)
        return m_reader->selectColumns(sql, params, trust);
    return m_reader->select(sql, params, trust);
}

} // namespace appserver
