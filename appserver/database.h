#pragma once

#include "appserver/databaseurl.h"
#include "appserver/dialect.h"
#include "appserver/readonlyreader.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace appserver {

// One worker's connection to the server's database: a read-write connection
// through QtSql for the server's own statements, and a read-only reader for
// every SELECT that returns rows to a client. Create and use it in one thread.
class Database final
{
public:
    enum class OpenMode {
        Existing, // the database must exist (serving)
        Create,   // an SQLite file is created when missing (init)
    };

    // Throws RemoteError (code Database) or SqlFailure when it cannot connect.
    Database(const DatabaseUrl &url, OpenMode mode);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DatabaseUrl &url() const { return m_url; }
    const Dialect &dialect() const { return *m_dialect; }

    // Prepares and runs one statement of the server's own with positional
    // bound values ("?"). `what` completes "Error de la base de datos al ..."
    // in the SqlFailure thrown on failure.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {},
                   const QString &what = QStringLiteral("ejecutar una instrucción"));

    bool hasTable(const QString &name) const;

    // A read-only statement (see ReadOnlyReader).
    platform::remote::DataPacket select(const QString &sql,
                                        const platform::remote::ParamList &params,
                                        ReadOnlyReader::Trust trust);

private:
    DatabaseUrl m_url;
    QString m_connectionName;
    std::unique_ptr<Dialect> m_dialect;
    std::unique_ptr<ReadOnlyReader> m_reader;
};

// One writing transaction; rolled back unless committed.
class Transaction final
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
