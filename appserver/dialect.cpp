#include "appserver/dialect.h"

namespace appserver {

// The statements must run in the order returned, since the indexes need the table. A table T whose
// columns A, B refer to P gets the index T_P on T (A, B), so the name is unique while T refers to
// P once. Tables referred to should be created first, as PostgreSQL requires.
QStringList Dialect::createTableSql(const TableDef &table) const
{
    QStringList parts;
    for (const ColumnDef &c : table.columns) {
        QString part = c.name + QLatin1Char(' ') + columnTypeSql(c);
        if (c.notNull)
            part += QLatin1String(" NOT NULL");
        parts.append(part);
    }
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
        statements.append(QStringLiteral("CREATE INDEX %1_%2 ON %1 (%3)")
                              .arg(table.name, fk.table, fk.columns.join(QLatin1String(", "))));
    }
    return statements;
}

} // namespace appserver
