/*
 * Builds SQLite column types and comparisons from column definitions, sorts driver errors by their
 * message text, and takes the raw sqlite3 handle out of a Qt connection. Nothing here runs SQL or
 * keeps state.
 */
#include "appserver/db/sqlite/sqlitedialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>

namespace appserver {

QString SqliteDialect::columnTypeSql(const ColumnDef &column) const
{
    switch (column.type) {
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::BigInt:
        return QStringLiteral("BIGINT");
    case ColumnType::Float:
        return QStringLiteral("DOUBLE");
    case ColumnType::Char:
        return QStringLiteral("CHAR(%1) COLLATE RTRIM").arg(column.size);
    case ColumnType::VarChar:
        return QStringLiteral("VARCHAR(%1)").arg(column.size);
    case ColumnType::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case ColumnType::Blob:
        return QStringLiteral("BLOB");
    }
    return QString();
}

QString SqliteDialect::sameValueSql(const ColumnDef &column, const QString &placeholder) const
{
    // Both sides become day numbers, so "2024-01-05 10:00" and "2024-01-05 10:00:00.000" count as
    // the same instant though their texts differ.
    if (column.type == ColumnType::Timestamp)
        return QStringLiteral("julianday(%1) IS julianday(%2)").arg(column.name, placeholder);
    // IS finds two nulls equal, where = would yield null and match no row.
    return QStringLiteral("%1 IS %2").arg(column.name, placeholder);
}

Dialect::Violation SqliteDialect::classify(const QSqlError &error) const
{
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("UNIQUE constraint failed")) ||
        text.contains(QLatin1String("PRIMARY KEY constraint failed")))
        return Violation::UniqueKey;
    if (text.contains(QLatin1String("FOREIGN KEY constraint failed")))
        return Violation::ForeignKey;
    if (text.contains(QLatin1String("NOT NULL constraint failed")))
        return Violation::NotNull;
    // Other errors, a failed CHECK or a busy database among them, end here.
    return Violation::None;
}

sqlite3 *sqliteHandleOf(const QSqlDatabase &db)
{
    // The variant holds the pointer itself, so constData() is the address of a sqlite3*; the type
    // name is checked before that cast. The connection still owns the handle, which is not to be
    // used after it closes.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

} // namespace appserver
