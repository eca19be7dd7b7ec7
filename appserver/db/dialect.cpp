/*
 * Holds the parts of the dialect that are the same for each database: the statements that create a
 * table, and the conversion of values on their way in and out. The column types come from the
 * concrete dialect through columnTypeSql(). toDatabase() and fromDatabase() are a pair driven by
 * the catalog's column type, not by the type the driver happens to return. Both map null to an
 * empty QVariant and trim fixed-width text.
 */
#include "appserver/db/dialect.h"

#include "appserver/db/columnvalue.h"
#include "platform/remote/wire.h"

#include <QDateTime>

namespace appserver {

QStringList Dialect::createTableSql(const TableDef &table) const
{
    QStringList parts;
    for (const ColumnDef &c : table.columns) {
        QString part = c.name + QLatin1Char(' ') + columnTypeSql(c);
        if (c.notNull)
            part += QLatin1String(" NOT NULL");
        parts.append(part);
    }
    // Written for every table, so a TableDef needs at least one key column.
    parts.append(
        QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QLatin1String(", "))));
    for (const ForeignKey &fk : table.foreignKeys) {
        parts.append(QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                         .arg(fk.columns.join(QLatin1String(", ")), fk.table,
                              fk.refColumns.join(QLatin1String(", "))));
    }
    QStringList statements{QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                               .arg(table.name, parts.join(QLatin1String(",\n  ")))};
    // Detail rows are found by their parent's key.
    for (const ForeignKey &fk : table.foreignKeys) {
        // The name joins both table names: a foreign key from DET to CAB gives DET_CAB. Two
        // foreign keys to the same parent would produce the same name twice.
        statements.append(QStringLiteral("CREATE INDEX %1_%2 ON %1 (%3)")
                              .arg(table.name, fk.table, fk.columns.join(QLatin1String(", "))));
    }
    return statements;
}

QVariant Dialect::toDatabase(const ColumnDef &column, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    switch (column.type) {
    case ColumnType::Timestamp:
        // Text, not a QDateTime: a driver may send that with a time zone,
        // which the database would then convert with its own.
        return dateTimeText(value.toDateTime());
    case ColumnType::Char:
        // Trailing blanks carry no meaning in fixed-width text, and fromDatabase() removes them as
        // well, so both directions give the same value.
        return rightTrimmed(value.toString());
    case ColumnType::Blob:
        return value.toByteArray();
    default:
        return value;
    }
}

QVariant Dialect::fromDatabase(const ColumnDef &column, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    // There is no default branch, so a compiler that checks switches can report a column type not
    // handled here.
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
        // SQLite gives the stored text, the PostgreSQL driver a local time.
        const QDateTime dt = value.typeId() == QMetaType::QDateTime
                                 ? value.toDateTime().toLocalTime()
                                 : platform::remote::wire::dateTimeFromText(value.toString());
        // Text that is not a date comes back as null, not as an invalid date-time.
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

QString Dialect::dateTimeText(const QDateTime &value)
{
    // Fixed width, from year down to millisecond, so that where the database keeps it as text,
    // comparing texts compares times.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace appserver
