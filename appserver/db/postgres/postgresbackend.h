#pragma once

#include "platform/core/export.h"

#include "appserver/db/backend.h"
#include "appserver/db/databaseurl.h"

#include <memory>

struct pg_conn;

namespace appserver {

struct DatabaseOptions;
class PostgresConnection;
class PostgresReader;

// PostgreSQL: a connection of Qt's driver (which gives the session its
// settings) whose statements go through libpq (PostgresConnection), and
// client reads on the reader role's connection (PostgresReader), with what
// waits on the server's connection riding beside them.
class VANDRA_EXPORT PostgresBackend final : public DatabaseBackend
{
public:
    // Throws RemoteError (code Database) or SqlFailure.
    PostgresBackend(const DatabaseUrl &url, const QString &connectionName,
                    const DatabaseOptions &options);
    ~PostgresBackend() override;
    PostgresBackend(const PostgresBackend &) = delete;
    PostgresBackend &operator=(const PostgresBackend &) = delete;

    const Dialect &dialect() const override;
    ReadOnlyReader &reader() override;
    QString readerRole() const override;

    QSqlQuery exec(const QString &sql, const QVariantList &binds, const QString &what,
                   bool *prepared) override;
    QList<QVariantList> writeReturning(const QString &sql, const QVariantList &binds,
                                       const QString &what, bool *prepared) override;
    void execAlong(const QString &sql, const QVariantList &binds, const QString &what,
                   std::function<void(QSqlQuery &)> verify, bool *prepared) override;
    void settle() override;
    void dropWaiting() override;

    platform::remote::DataPacket select(const QString &sql,
                                        const platform::remote::ParamList &params,
                                        ReadOnlyReader::Trust trust,
                                        platform::remote::RowForm form) override;
    void connectReader() override;

    bool connectionLost() const override;
    bool closedWhileIdle() override;

private:
    void close() noexcept;

    QString m_connectionName;
    std::unique_ptr<Dialect> m_dialect;
    pg_conn *m_conn = nullptr; // the driver's connection handle
    std::unique_ptr<PostgresConnection> m_pg;
    std::unique_ptr<PostgresReader> m_reader;
};

} // namespace appserver
