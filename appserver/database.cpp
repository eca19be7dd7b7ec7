#include "appserver/database.h"

#include "appserver/sqlfailure.h"
#include "appserver/sqlitedialect.h"
#include "appserver/sqlitereader.h"
#include "platform/remote/remoteerror.h"

#include <QFileInfo>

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

} // namespace

Database::Database(const DatabaseUrl &url, OpenMode mode)
    : m_url(url), m_connectionName(nextConnectionName())
{
    if (url.kind() != DatabaseUrl::Kind::Sqlite) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("Esta versión del servidor de aplicaciones solo trabaja "
                                         "con bases de datos SQLite."));
    }
    if (mode == OpenMode::Existing && !QFileInfo::exists(url.target())) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("No existe la base de datos «%1»; créela con "
                                         "«vandra-appserver init».")
                              .arg(url.displayName()));
    }
    m_dialect = std::make_unique<SqliteDialect>();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(url.target());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw SqlFailure(QStringLiteral("abrir «%1»").arg(url.displayName()), error);
        }
    }
    try {
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // A first read creates the journal files the read-only connection
        // needs but may not create itself.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        m_reader = std::make_unique<SqliteReader>(url.target(), m_connectionName + "-ro");
    } catch (...) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

Database::~Database()
{
    m_reader.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &binds, const QString &what)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw SqlFailure(what, query.lastError());
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec())
        throw SqlFailure(what, query.lastError());
    return query;
}

bool Database::hasTable(const QString &name) const
{
    return QSqlDatabase::database(m_connectionName, false)
        .tables()
        .contains(name, Qt::CaseInsensitive);
}

platform::remote::DataPacket Database::select(const QString &sql,
                                              const platform::remote::ParamList &params,
                                              ReadOnlyReader::Trust trust)
{
    return m_reader->select(sql, params, trust);
}

Transaction::Transaction(Database &db) : m_db(db)
{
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
