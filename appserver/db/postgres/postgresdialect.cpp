/*
 * Spells in PostgreSQL's SQL what a table definition or a comparison needs, and reads back its
 * error codes and date-time text. The two JSON methods are a pair: one turns a row into a single
 * text, the other turns that text, bound as one value, back into typed columns.
 */
#include "appserver/db/postgres/postgresdialect.h"

#include "platform/remote/wire.h"

#include <QDateTime>
#include <QRegularExpression>

namespace appserver {

QString PostgresDialect::columnTypeSql(const ColumnDef &column) const
{
    switch (column.type) {
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::BigInt:
        return QStringLiteral("BIGINT");
    case ColumnType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Char:
        return QStringLiteral("CHAR(%1)").arg(column.size);
    case ColumnType::VarChar:
        return QStringLiteral("VARCHAR(%1)").arg(column.size);
    case ColumnType::Timestamp:
        return QStringLiteral("TIMESTAMP(3)");
    case ColumnType::Blob:
        return QStringLiteral("BYTEA");
    }
    return QString();
}

QString PostgresDialect::sameValueSql(const ColumnDef &column, const QString &placeholder) const
{
    // Unlike "=", this is true when both sides are null and never yields null itself.
    return QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(column.name, placeholder);
}

Dialect::Violation PostgresDialect::classify(const QSqlError &error) const
{
    const QString state = error.nativeErrorCode();
    if (state == QLatin1String("23505"))
        return Violation::UniqueKey;
    if (state == QLatin1String("23503"))
        return Violation::ForeignKey;
    if (state == QLatin1String("23502"))
        return Violation::NotNull;
    return Violation::None;
}

QDateTime PostgresDialect::dateTimeFromText(const QString &text)
{
    QString t = text.trimmed();
    // Must come before the offset step: a bare date such as "2024-03-05" ends in "-05", which the
    // pattern would take for an offset.
    if (t.size() == 10)
        return QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
    // "+05" and "-03:30" offsets: Qt wants hours and minutes.
    static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
    // "10:20:30+05" becomes "10:20:30+05:00"; "-03:30" is left alone, as no sign stands right
    // before its last two digits.
    t.replace(shortOffset, QStringLiteral("\\1:00"));
    return platform::remote::wire::dateTimeFromText(t.replace(QLatin1Char(' '), QLatin1Char('T')));
}

QString PostgresDialect::rowJsonSql(const QString &alias) const
{
    return QStringLiteral("CAST(row_to_json(%1) AS text)").arg(alias);
}

// The text row_to_json() wrote names each column and writes each value so
// that its type reads it back unchanged (numbers in full, stamps in ISO 8601,
// bytes in hex).
QString PostgresDialect::rowFromJsonSql(const TableDef &table) const
{
    QStringList columns;
    for (const ColumnDef &c : table.columns)
        columns.append(QStringLiteral("r.") + c.name);
    // The null cast to the table only lends its row type; a column the JSON text lacks comes out
    // null.
    return QStringLiteral(
               "SELECT %1 FROM json_populate_record(CAST(NULL AS %2), CAST(? AS json)) r")
        .arg(columns.join(QStringLiteral(", ")), table.name);
}

} // namespace appserver
