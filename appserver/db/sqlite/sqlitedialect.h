#pragma once

#include "platform/core/export.h"

#include "appserver/db/dialect.h"

class QSqlDatabase;
struct sqlite3;

namespace appserver {

// SQLite: fixed-width text columns use the RTRIM collation (compare without
// trailing blanks), date-times are stored as "yyyy-MM-dd HH:mm:ss.zzz" local
// time text and compared through julianday(), writes take the lock at BEGIN.
class VANDRA_EXPORT SqliteDialect final : public Dialect
{
public:
    QString name() const override { return QStringLiteral("sqlite"); }
    QString columnTypeSql(const ColumnDef &column) const override;
    // Readers do not wait for a writer.
    QStringList initializeSql() const override
    {
        return {QStringLiteral("PRAGMA journal_mode = WAL")};
    }
    QString beginWriteSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // A deferred transaction reads one snapshot from its first read on.
    QString beginReadSql() const override { return QStringLiteral("BEGIN"); }
    QString tableExistsSql() const override
    {
        return QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)");
    }
    QString sameValueSql(const ColumnDef &column, const QString &placeholder) const override;
    Violation classify(const QSqlError &error) const override;
};

// The sqlite3 handle behind a connection of Qt's SQLite driver, or null
// (another driver, or not open).
VANDRA_EXPORT sqlite3 *sqliteHandleOf(const QSqlDatabase &db);

} // namespace appserver
