#pragma once

#include "platform/core/export.h"

#include "appserver/db/dialect.h"

namespace appserver {

// PostgreSQL: identifiers unquoted (so they fold to lower case, as a
// client's unquoted names do), CHAR(n) compares without trailing blanks by
// itself, date-times are TIMESTAMP(3) (the wire's millisecond precision, so a
// value read and sent back compares equal), constraint failures are told
// apart by their SQLSTATE.
class VANDRA_EXPORT PostgresDialect final : public Dialect
{
public:
    QString name() const override { return QStringLiteral("postgresql"); }
    QString columnTypeSql(const ColumnDef &column) const override;
    QString beginWriteSql() const override { return QStringLiteral("BEGIN"); }
    QString beginReadSql() const override
    {
        return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    QString tableExistsSql() const override
    {
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = "
                              "current_schema() AND tablename = lower(?)");
    }
    QString sameValueSql(const ColumnDef &column, const QString &placeholder) const override;
    Violation classify(const QSqlError &error) const override;
    bool writesInWith() const override { return true; }
    QString rowJsonSql(const QString &alias) const override;
    QString rowFromJsonSql(const TableDef &table) const override;

    // What PostgreSQL writes for a TIMESTAMP, TIMESTAMPTZ or DATE, as local time.
    static QDateTime dateTimeFromText(const QString &text);
};

} // namespace appserver
