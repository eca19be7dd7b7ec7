#pragma once

#include "platform/core/export.h"

#include "appserver/db/catalog.h"

#include <QSqlError>
#include <QStringList>
#include <QVariant>

namespace appserver {

// What differs between the databases the server runs on: column types,
// transactions, null-safe comparison, value conversion and how constraint
// failures are reported. Statements are otherwise plain SQL built from the
// catalog's identifiers, which are never quoted (so that unquoted names in
// client statements find them on every database).
class VANDRA_EXPORT Dialect
{
public:
    enum class Violation { None, UniqueKey, ForeignKey, NotNull };

    virtual ~Dialect() = default;

    virtual QString name() const = 0;

    // The column's type in CREATE TABLE, with any collation it needs.
    virtual QString columnTypeSql(const ColumnDef &column) const = 0;
    // CREATE TABLE (and any index) statements for one table.
    QStringList createTableSql(const TableDef &table) const;

    // Settings kept in the database itself, applied before the first migration.
    virtual QStringList initializeSql() const { return {}; }

    // Starts a transaction that writes; it holds the write lock from the start
    // where the database has one.
    virtual QString beginWriteSql() const = 0;
    // Opens a transaction whose reads all see one snapshot and that writes nothing.
    virtual QString beginReadSql() const = 0;

    // A statement with one bound value, the table's name, that returns a row
    // when the table exists (in the schema the connection works in).
    virtual QString tableExistsSql() const = 0;

    // "column equals placeholder, or both are null", comparing as the column
    // type compares (fixed-width text without trailing blanks).
    virtual QString sameValueSql(const ColumnDef &column, const QString &placeholder) const = 0;

    // A value of the column's type as the driver binds it, and back from what
    // the driver returns. Date-times travel as local-time text (see
    // dateTimeText), which both databases read as the time it names.
    QVariant toDatabase(const ColumnDef &column, const QVariant &value) const;
    QVariant fromDatabase(const ColumnDef &column, const QVariant &value) const;

    // Local time as the databases store it: "yyyy-MM-dd HH:mm:ss.zzz".
    static QString dateTimeText(const QDateTime &value);

    virtual Violation classify(const QSqlError &error) const = 0;

    // Whether a write may run inside a WITH beside other writes (and its
    // RETURNING feed them), so that one statement stores what belongs with
    // it; elsewhere triggers do.
    virtual bool writesInWith() const { return false; }
    // Where writesInWith() holds, rowJsonSql() is the JSON text of row `alias`
    // of such a WITH, and rowFromJsonSql() a query that gives such a text (its
    // one bound value) back as the columns of `table`, each as a statement
    // returning it would.
    virtual QString rowJsonSql(const QString & /*alias*/) const { return QString(); }
    virtual QString rowFromJsonSql(const TableDef & /*table*/) const { return QString(); }
};

} // namespace appserver
