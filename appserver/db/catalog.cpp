/*
 * Holds the database's tables as data: columns, primary keys, foreign keys with their messages,
 * and whether clients may read them. The list is built on first use and stays constant, and the
 * lookups hand out pointers into it, which therefore stay valid while the program runs. Searches
 * are linear and ignore case in table names, because the definitions mix upper and lower case. The
 * last functions translate a column's definition into the field definition used in data packets.
 */
#include "appserver/db/catalog.h"

#include "platform/core/samename.h"

namespace appserver {

using platform::remote::FieldDef;
using platform::remote::FieldType;

namespace {

// These helpers fill ColumnDef by position: name, type, size, notNull. Size is 0 where the type
// takes no length, and a column may be null unless the caller says otherwise.
ColumnDef smallint(const char *name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::SmallInt, 0, notNull};
}
ColumnDef integer(const char *name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::Integer, 0, notNull};
}
// Reaches field definitions as a Float, see fieldType().
ColumnDef bigint(const char *name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::BigInt, 0, notNull};
}
ColumnDef dbl(const char *name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::Float, 0, notNull};
}
// Only this helper and varchar() take a size, and fieldDef() passes it on for just these two
// types.
ColumnDef chr(const char *name, int size, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::Char, size, notNull};
}
ColumnDef varchar(const char *name, int size, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::VarChar, size, notNull};
}
ColumnDef timestamp(const char *name, bool notNull = false)
{
    return {QString::fromLatin1(name), ColumnType::Timestamp, 0, notNull};
}
// Takes no notNull, so a blob column can always be null.
ColumnDef blob(const char *name)
{
    return {QString::fromLatin1(name), ColumnType::Blob, 0, false};
}

// Referenced tables come before those that refer to them: NM_PARPU before NM_DPAPU, app_account
// and app_program before their link tables. Keep that order when adding a table, so that a walk
// through the list meets the parent first.
QList<TableDef> buildTables()
{
    QList<TableDef> tables;

    // Business tables: what the module's datasets and lookups read.
    tables.append(
        TableDef{QStringLiteral("GN_EMPRE"),
                 {smallint("COD_EMPR", true), chr("INI_EMPR", 10, true), chr("NOM_EMPR", 80, true),
                  blob("BMP_REPO"), dbl("NIT_EMPR", true), smallint("PAI_EMPR")},
                 {QStringLiteral("COD_EMPR")},
                 {},
                 true});

    // One row per company and year. NM_DPAPU refers to this pair of columns, so a change of this
    // key has to be made in that foreign key too. Outside the key, the columns may be null.
    tables.append(TableDef{QStringLiteral("NM_PARPU"),
                           {chr("ACT_USUA", 8),
                            timestamp("ACT_HORA"),
                            chr("ACT_ESTA", 1),
                            smallint("COD_EMPR", true),
                            smallint("ANO_PROC", true),
                            dbl("POR_EMPL"),
                            dbl("POR_CARG"),
                            smallint("COD_CONC"),
                            dbl("VAL_UTIL"),
                            chr("TIP_LIQU", 1),
                            integer("TOT_EMPL"),
                            integer("TOT_CARG"),
                            dbl("COE_FICI"),
                            smallint("COD_COCA"),
                            smallint("NRO_HSEM"),
                            dbl("TOP_EMPL"),
                            integer("TOP_TIPO"),
                            smallint("COD_PREX"),
                            smallint("COD_TNNO"),
                            smallint("COD_PRIN"),
                            integer("CAS_CONT")},
                           {QStringLiteral("COD_EMPR"), QStringLiteral("ANO_PROC")},
                           {},
                           true});

    // The key puts ANO_PROC before EMP_ASOC, unlike the column list, so its first two columns are
    // the foreign key to NM_PARPU. The two column lists of the foreign key pair up by position.
    // Its first message is for a missing parent row, the second for a parent that still has rows
    // here.
    tables.append(TableDef{
        QStringLiteral("NM_DPAPU"),
        {chr("ACT_USUA", 8), timestamp("ACT_HORA"), chr("ACT_ESTA", 1), smallint("COD_EMPR", true),
         smallint("EMP_ASOC", true), smallint("ANO_PROC", true)},
        {QStringLiteral("COD_EMPR"), QStringLiteral("ANO_PROC"), QStringLiteral("EMP_ASOC")},
        {ForeignKey{{QStringLiteral("COD_EMPR"), QStringLiteral("ANO_PROC")},
                    QStringLiteral("NM_PARPU"),
                    {QStringLiteral("COD_EMPR"), QStringLiteral("ANO_PROC")},
                    QStringLiteral("No existe el registro de parámetros (%1) al que pertenece la "
                                   "empresa asociada; guarde primero los parámetros."),
                    QStringLiteral("El registro de parámetros (%1) tiene empresas asociadas; "
                                   "bórrelas antes de borrar o cambiar la llave del registro.")}},
        true});

    // Spelled in lower case, unlike the tables above; table() and isKey() find it in either case.
    // The company is part of the key, so two companies can use the same cod_conc for different
    // rows.
    tables.append(
        TableDef{QStringLiteral("nm_conce"),
                 {smallint("cod_empr", true), smallint("cod_conc", true), chr("nom_conc", 40)},
                 {QStringLiteral("cod_empr"), QStringLiteral("cod_conc")},
                 {},
                 true});

    // Keyed by company as well. Only the two key columns are required, so a row may come without a
    // name or either of its one-character columns.
    tables.append(TableDef{QStringLiteral("nm_bepro"),
                           {smallint("cod_empr", true), smallint("cod_prov", true),
                            chr("ind_prov", 1), chr("tip_prov", 1), chr("nom_prov", 40)},
                           {QStringLiteral("cod_empr"), QStringLiteral("cod_prov")},
                           {},
                           true});

    tables.append(
        TableDef{QStringLiteral("nm_tnomi"),
                 {smallint("cod_empr", true), smallint("cod_tnom", true), chr("nom_tnom", 40)},
                 {QStringLiteral("cod_empr"), QStringLiteral("cod_tnom")},
                 {},
                 true});

    tables.append(TableDef{QStringLiteral("nm_tprot"),
                           {smallint("cod_empr", true), smallint("cod_prot", true),
                            chr("nom_prot", 40), chr("tip_prot", 1)},
                           {QStringLiteral("cod_empr"), QStringLiteral("cod_prot")},
                           {},
                           true});

    // The server's own tables. Client statements never read them.
    tables.append(TableDef{QStringLiteral("app_account"),
                           {varchar("code", 8, true), varchar("name", 80), varchar("type", 10),
                            varchar("password_hash", 255, true), smallint("disabled", true)},
                           {QStringLiteral("code")},
                           {},
                           false});

    // Both columns form the key, so an account is linked to a company once at most. The account
    // column has the same length, 8, as app_account.code, which it refers to; change both
    // together.
    tables.append(TableDef{QStringLiteral("app_account_company"),
                           {varchar("account", 8, true), smallint("cod_empr", true)},
                           {QStringLiteral("account"), QStringLiteral("cod_empr")},
                           {ForeignKey{{QStringLiteral("account")},
                                       QStringLiteral("app_account"),
                                       {QStringLiteral("code")},
                                       QStringLiteral("No existe la cuenta (%1)."),
                                       QStringLiteral("La cuenta (%1) tiene empresas asignadas.")}},
                           false});

    // The code's length of 30 is repeated in app_account_program.program, which refers to it.
    tables.append(TableDef{QStringLiteral("app_program"),
                           {varchar("code", 30, true), varchar("path", 400, true)},
                           {QStringLiteral("code")},
                           {},
                           false});

    // A link table with two parents, so it has one foreign key for each, and a missing account and
    // a missing program get different messages. Both columns form the key, so a pair occurs once.
    tables.append(
        TableDef{QStringLiteral("app_account_program"),
                 {varchar("account", 8, true), varchar("program", 30, true)},
                 {QStringLiteral("account"), QStringLiteral("program")},
                 {ForeignKey{{QStringLiteral("account")},
                             QStringLiteral("app_account"),
                             {QStringLiteral("code")},
                             QStringLiteral("No existe la cuenta (%1)."),
                             QStringLiteral("La cuenta (%1) tiene programas asignados.")},
                  ForeignKey{{QStringLiteral("program")},
                             QStringLiteral("app_program"),
                             {QStringLiteral("code")},
                             QStringLiteral("No existe el programa (%1)."),
                             QStringLiteral("El programa (%1) está asignado a cuentas.")}},
                 false});

    // Only a hash of each token is kept; times are seconds since the epoch.
    tables.append(TableDef{QStringLiteral("app_session"),
                           {chr("token_hash", 64, true), varchar("account", 8, true),
                            bigint("created", true), bigint("expires", true)},
                           {QStringLiteral("token_hash")},
                           {},
                           false});

    // The author has the length of an account code but no foreign key, so referencesTo() does not
    // list notes for app_account. The time is a timestamp here, not seconds as in app_session.
    tables.append(
        TableDef{QStringLiteral("app_note"),
                 {bigint("id", true), varchar("form", 60, true), varchar("field", 60, true),
                  varchar("row_key", 200, true), varchar("author", 8, true),
                  timestamp("created", true), varchar("body", 4000, true)},
                 {QStringLiteral("id")},
                 {},
                 false});

    // The change history of the rows clients change (see History): read
    // by clients within their companies, written only as changes are stored.
    tables.append(
        TableDef{QStringLiteral("app_history"),
                 {bigint("seq", true), varchar("table_name", 30, true), smallint("cod_empr", true),
                  varchar("row_key", 200, true), varchar("kind", 10, true),
                  varchar("account", 8, true), timestamp("stamp", true), varchar("change_id", 64),
                  varchar("entry", 100000, true), varchar("hash", 64, true)},
                 {QStringLiteral("seq")},
                 {},
                 true,
                 2});
    // The last entry of the history: its number and hash.
    tables.append(TableDef{QStringLiteral("app_history_head"),
                           {smallint("id", true), bigint("seq", true), varchar("hash", 64, true)},
                           {QStringLiteral("id")},
                           {},
                           false,
                           2});

    return tables;
}

} // namespace

// Picks the client-readable tables that have the company column. app_account_company has a
// cod_empr but is left out because clients cannot read it, and GN_EMPRE is left out by name.
const QList<const TableDef *> &Catalog::companyTables()
{
    // Built once, on the first call; the pointers lead into the constant list of tables(), so they
    // do not dangle.
    static const QList<const TableDef *> list = [] {
        QList<const TableDef *> out;
        for (const TableDef &t : tables()) {
            if (t.clientReadable && t.column(kCompanyColumn) &&
                t.name.compare(QLatin1String("GN_EMPRE"), Qt::CaseInsensitive) != 0)
                out.append(&t);
        }
        return out;
    }();
    return list;
}

// Gives null for an unknown column, so callers test the result before using it. The pointer
// belongs to this TableDef and lasts no longer than it does.
const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns) {
        if (platform::core::sameName(c.name, columnName))
            return &c;
    }
    return nullptr;
}

// False both for a column outside the key and for a name the table does not have; use column() to
// tell them apart.
bool TableDef::isKey(const QString &column) const
{
    return primaryKey.contains(column, Qt::CaseInsensitive);
}

const QList<TableDef> &Catalog::tables()
{
    // C++ initializes a local static once even when several threads call at the same time. Being
    // const, the list never reallocates, which the pointers given out by the other functions
    // depend on.
    static const QList<TableDef> all = buildTables();
    return all;
}

// Also finds the server's own tables, so code that acts for a client has to look at clientReadable
// itself. An unknown name gives null.
const TableDef *Catalog::table(const QString &name)
{
    for (const TableDef &t : tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// Finds the children of a table, one entry per foreign key: "app_account" gives
// app_account_company and app_account_program, "NM_PARPU" gives NM_DPAPU, and "nm_conce" gives an
// empty list. A table with two foreign keys to the same parent would appear twice.
QList<std::pair<const TableDef *, const ForeignKey *>> Catalog::referencesTo(const QString &table)
{
    QList<std::pair<const TableDef *, const ForeignKey *>> result;
    for (const TableDef &t : tables()) {
        for (const ForeignKey &fk : t.foreignKeys) {
            if (fk.table.compare(table, Qt::CaseInsensitive) == 0)
                result.append({&t, &fk});
        }
    }
    return result;
}

FieldType Catalog::fieldType(ColumnType type)
{
    // There is no default case, so a compiler that checks enum switches can warn when a new
    // ColumnType is not handled; the return after the switch covers a value outside the enum.
    switch (type) {
    case ColumnType::SmallInt:
        return FieldType::SmallInt;
    case ColumnType::Integer:
        return FieldType::Integer;
    // Both become Float, so a field definition no longer shows that a column such as
    // app_history.seq holds whole numbers.
    case ColumnType::BigInt:
    case ColumnType::Float:
        return FieldType::Float;
    case ColumnType::Char:
        return FieldType::FixedChar;
    case ColumnType::VarChar:
        return FieldType::String;
    case ColumnType::Timestamp:
        return FieldType::DateTime;
    case ColumnType::Blob:
        return FieldType::Blob;
    }
    return FieldType::Unknown;
}

// For example, NOM_EMPR, a chr of 80 that is not null, becomes a required FixedChar of size 80,
// while PAI_EMPR becomes a SmallInt that is not required.
FieldDef Catalog::fieldDef(const ColumnDef &column)
{
    FieldDef field;
    field.name = column.name;
    field.type = fieldType(column.type);
    // Other types keep the size a new FieldDef starts with.
    if (column.type == ColumnType::Char || column.type == ColumnType::VarChar)
        field.size = column.size;
    field.required = column.notNull;
    return field;
}

// Keeps the order of the table's columns, so the field at a position describes the column at the
// same position.
QList<FieldDef> Catalog::fieldDefs(const TableDef &table)
{
    QList<FieldDef> fields;
    for (const ColumnDef &c : table.columns)
        fields.append(fieldDef(c));
    return fields;
}

} // namespace appserver
