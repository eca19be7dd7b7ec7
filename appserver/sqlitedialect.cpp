/*
 * Maps the database's column types and values to SQLite and back. A column's declared type drives
 * both directions: toDatabase shapes a value before it is bound, and fromDatabase restores the
 * declared type from what the driver returns. Timestamps are kept as local-time text, so writing
 * goes through storedDateTime, reading through dateTimeFromStored, and comparing through
 * julianday. The class holds no state in these methods, and null passes through both directions as
 * an empty QVariant.
 */
#include "appserver/sqlitedialect.h"

#include "appserver/columnvalue.h"
#include "platform/remote/wire.h"

#include <QByteArray>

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
        // RTRIM makes comparisons ignore trailing spaces, so 'AB' equals 'AB  ', in step with the
        // trimming done on write and read.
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
    // IS also matches NULL with NULL, which = would not. julianday compares moments rather than
    // text, so '08:00:00' and '08:00:00.000' on one day are the same value.
    if (column.type == ColumnType::Timestamp)
        return QStringLiteral("julianday(%1) IS julianday(%2)").arg(column.name, placeholder);
    return QStringLiteral("%1 IS %2").arg(column.name, placeholder);
}

QVariant SqliteDialect::toDatabase(const ColumnDef &column, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    switch (column.type) {
    case ColumnType::Timestamp:
        return storedDateTime(value.toDateTime());
    case ColumnType::Char:
        return rightTrimmed(value.toString());
    case ColumnType::Blob:
        return value.toByteArray();
    default:
        return value;
    }
}

QVariant SqliteDialect::fromDatabase(const ColumnDef &column, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    switch (column.type) {
    case ColumnType::SmallInt:
    case ColumnType::Integer:
        return value.toInt();
    case ColumnType::BigInt:
        return value.toLongLong();
    case ColumnType::Float:
        return value.toDouble();
    case ColumnType::Char:
        return rightTrimmed(value.toString());
    case ColumnType::VarChar:
        return value.toString();
    case ColumnType::Timestamp: {
        // Text that does not parse as a date reads as null, not as an invalid QDateTime.
        const QDateTime dt = dateTimeFromStored(value.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

Dialect::Violation SqliteDialect::classify(const QSqlError &error) const
{
    // SQLite names the kind of constraint only in its message text here, so the match depends on
    // that exact English wording.
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("UNIQUE constraint failed")) ||
        text.contains(QLatin1String("PRIMARY KEY constraint failed")))
        return Violation::UniqueKey;
    if (text.contains(QLatin1String("FOREIGN KEY constraint failed")))
        return Violation::ForeignKey;
    if (text.contains(QLatin1String("NOT NULL constraint failed")))
        return Violation::NotNull;
    return Violation::None;
}

QString SqliteDialect::storedDateTime(const QDateTime &value)
{
    // The text carries no offset, so the value is brought to local time first. The fixed-width
    // form also sorts by time.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QDateTime SqliteDialect::dateTimeFromStored(const QString &text)
{
    return platform::remote::wire::dateTimeFromText(text);
}

} // namespace appserver
