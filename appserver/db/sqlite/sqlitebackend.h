#pragma once

#include "platform/core/export.h"

#include "appserver/db/backend.h"
#include "appserver/db/databaseurl.h"

#include <QHash>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {

struct DatabaseOptions;

// SQLite: the server's own statements through Qt's driver, the writes that
// commit by themselves and the data version through the sqlite3 API on the
// driver's handle, kept prepared; client reads through SqliteReader.
class VANDRA_EXPORT SqliteBackend final : public DatabaseBackend
{
public:
    // `create`: make the file when missing. `setUp` runs on the handle of
    // the server's connection once it is open (the history's functions).
    // Throws RemoteError (code Database) or SqlFailure.
    SqliteBackend(const DatabaseUrl &url, const QString &connectionName, bool create,
                  const DatabaseOptions &options, const std::function<void(sqlite3 *)> &setUp);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend &) = delete;
    SqliteBackend &operator=(const SqliteBackend &) = delete;

    const Dialect &dialect() const override;
    ReadOnlyReader &reader() override { return *m_reader; }
    bool isReadOnly() const override { return m_readOnly; }

    QSqlQuery exec(const QString &sql, const QVariantList &binds, const QString &what,
                   bool *prepared) override;
    QList<QVariantList> writeReturning(const QString &sql, const QVariantList &binds,
                                       const QString &what, bool *prepared) override;
    void releaseStatements() noexcept override;

    bool hasDataVersion() const override { return true; }
    // A number that changes whenever another connection commits; its read
    // lasts until the next statement or releaseStatements().
    qint64 dataVersion(bool *prepared) override;

    platform::remote::DataPacket select(const QString &sql,
                                        const platform::remote::ParamList &params,
                                        ReadOnlyReader::Trust trust,
                                        platform::remote::RowForm form) override;

private:
    bool connect(const QString &name, const QString &connectOptions,
                 const std::function<void(sqlite3 *)> &setUp, QSqlError *error);
    sqlite3 *handle();
    // Resets the data version's statement if it still holds its read.
    void releaseVersion() noexcept;

    DatabaseUrl m_url;
    QString m_connectionName;
    std::unique_ptr<Dialect> m_dialect;
    std::unique_ptr<ReadOnlyReader> m_reader;
    bool m_readOnly = false;
    bool m_keepStatements = false;
    // Statements prepared once per connection (see exec).
    QHash<QString, QSqlQuery> m_prepared;
    bool m_keptRan = false; // one of m_prepared ran since releaseStatements()
    // The writes of writeReturning(), on the connection's handle.
    QHash<QString, sqlite3_stmt *> m_writes;
    sqlite3 *m_sqlite = nullptr;
    sqlite3_stmt *m_dataVersion = nullptr; // "PRAGMA data_version", prepared once
    bool m_versionHeld = false;            // it is on its row (see dataVersion)
};

} // namespace appserver
