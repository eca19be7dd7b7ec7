#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

#include <QList>
#include <QString>
#include <QStringList>

// The tables of the application server's database, in creation order. This is
// the one description of the schema: the migrations create it, the resolver
// checks every identifier against it (nothing from a request is pasted into
// SQL), and providers take field definitions from it.
namespace appserver {

enum class ColumnType {
    SmallInt,  // 16-bit integer
    Integer,   // 32-bit integer
    BigInt,    // 64-bit integer, only in the server's own tables
    Float,     // double precision
    Char,      // fixed-width single-byte text of `size`, stored without trailing blanks
    VarChar,   // variable-width text of at most `size`
    Timestamp, // date and time, local time
    Blob,
};

struct VANDRA_EXPORT ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Integer;
    int size = 0;
    bool notNull = false;
};

struct VANDRA_EXPORT ForeignKey
{
    QStringList columns;
    QString table;
    QStringList refColumns;
    // Spanish messages; %1 is the key as "COL = value, ...".
    QString missingParent; // a row names a parent that does not exist
    QString childrenExist; // a parent with child rows is deleted or re-keyed
};

struct VANDRA_EXPORT TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    QList<ForeignKey> foreignKeys;
    bool clientReadable = false; // statements sent by clients may read it
    int since = 1;               // the schema version that creates it

    const ColumnDef *column(const QString &columnName) const; // case-insensitive
    bool isKey(const QString &column) const;
};

class VANDRA_EXPORT Catalog final
{
public:
    static const QList<TableDef> &tables();
    static const TableDef *table(const QString &name); // case-insensitive
    // The tables clients read whose rows belong to a company (COD_EMPR):
    // a client reads only the rows of its account's companies. The list of
    // companies itself is not among them.
    static const QList<const TableDef *> &companyTables();
    static inline const QString kCompanyColumn = QStringLiteral("COD_EMPR");
    // Foreign keys of other tables that point at `table`, with their owner.
    static QList<std::pair<const TableDef *, const ForeignKey *>>
    referencesTo(const QString &table);

    static platform::remote::FieldType fieldType(ColumnType type);
    static platform::remote::FieldDef fieldDef(const ColumnDef &column);
    static QList<platform::remote::FieldDef> fieldDefs(const TableDef &table);
};

// The audit columns a dataset with audit fields has stamped by the server.
inline const QString kAuditUser = QStringLiteral("ACT_USUA");
inline const QString kAuditTime = QStringLiteral("ACT_HORA");
inline const QString kAuditState = QStringLiteral("ACT_ESTA");
// The company column; changes to rows of companies the account may not use
// are refused.
inline const QString kCompanyColumn = QStringLiteral("COD_EMPR");

} // namespace appserver
