/*
 * Moves parameter rows and their associated companies between CSV text and the database. On the
 * way in, load() sorts the files so that parents come first, parses them all, and passes each
 * sheet to one Loader inside one transaction. For each line the Loader builds a RowChange,
 * compares it with the stored row, asks Rules for a reason to refuse it, and hands what remains to
 * the Resolver. Refusals are gathered instead of ending the run, and a single one keeps the
 * transaction from being committed. On the way out, write() selects the rows and valueText() turns
 * each value into a field.
 */
#include "appserver/data/parameterfile.h"

#include "appserver/auth/session.h"
#include "appserver/db/catalog.h"
#include "appserver/db/columnvalue.h"
#include "appserver/db/csvfield.h"
#include "appserver/db/database.h"
#include "appserver/service/resolver.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <functional>

namespace appserver {

using platform::remote::ChangeKind;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;
using platform::remote::RowChange;

namespace {

const QString kParameters = QStringLiteral("NM_PARPU");
const QString kAssociated = QStringLiteral("NM_DPAPU");

// Audit columns are left out of the change and listed in Result::ignoredColumns, so a file that
// carries them still loads.
bool isAudit(const ColumnDef &column)
{
    return column.name == kAuditUser || column.name == kAuditTime || column.name == kAuditState;
}

// The refusal line adds its own full stop after the reason, so one that the reason already ends
// with is cut: "no existe." goes in as "no existe". At most one is removed.
QString withoutFullStop(const QString &text)
{
    return text.endsWith(u'.') ? text.chopped(1) : text;
}

// A code column of a parameter row and the table of its company that must
// hold the code.
struct Reference
{
    QString column;
    QString table;
    QString codeColumn;
    QString what; // "el concepto": the code's name in a message
};

// COD_CONC and COD_COCA are both looked up among the concepts. A further code column needs only an
// entry here, since parameterRow() walks this list and builds both the query and the message from
// it.
const QList<Reference> &references()
{
    static const QList<Reference> list{
        {QStringLiteral("COD_CONC"), QStringLiteral("nm_conce"), QStringLiteral("cod_conc"),
         QStringLiteral("el concepto")},
        {QStringLiteral("COD_COCA"), QStringLiteral("nm_conce"), QStringLiteral("cod_conc"),
         QStringLiteral("el concepto")},
        {QStringLiteral("COD_PREX"), QStringLiteral("nm_bepro"), QStringLiteral("cod_prov"),
         QStringLiteral("la provisión")},
        {QStringLiteral("COD_TNNO"), QStringLiteral("nm_tnomi"), QStringLiteral("cod_tnom"),
         QStringLiteral("la clase de nómina")},
        {QStringLiteral("COD_PRIN"), QStringLiteral("nm_tprot"), QStringLiteral("cod_prot"),
         QStringLiteral("el prototipo")},
    };
    return list;
}

// The checks a parameter row and an associated company must pass beyond
// the resolver's: the codes name rows that exist, the value sets hold, and
// only a row settled per group of companies has associated companies.
// Look-ups are remembered for the whole load (its one transaction).
class Rules final
{
public:
    // Keeps a reference to the database, which must outlive this object. One instance serves all
    // files of a load, so the remembered companies carry over from one file to the next.
    explicit Rules(Database &db) : m_db(db) {}

    // Whether a column's value is checked (of a stored row, those it changes).
    using Checked = std::function<bool(const QString &column)>;

    // The reason `values` (by column) cannot be a parameter row, or empty.
    // `storedKey`: the key of the row when it is stored already, whose
    // associated companies then stay only while it is settled per group.
    QString parameterRow(const QHash<QString, QVariant> &values, const Checked &checked,
                         const QVariantList &storedKey)
    {
        const QVariant company = values.value(kCompanyColumn);
        if (company.isNull())
            return {}; // the resolver names the missing key
        // An unknown company ends the checks here; otherwise each code of the row would be
        // reported as missing from a company that does not exist.
        if (checked(kCompanyColumn) && !companyExists(company.toInt())) {
            return QStringLiteral("«COD_EMPR»: la empresa %1 no existe; cargue antes GN_EMPRE")
                .arg(company.toInt());
        }
        // A null code refers to nothing and passes. A code that a stored row keeps unchanged
        // passes too, so an update of another column is not refused for it.
        for (const Reference &ref : references()) {
            const QVariant code = values.value(ref.column);
            if (code.isNull() || !checked(ref.column))
                continue;
            // Table and column names come from the fixed list above and the values are bound. For
            // COD_TNNO = 5 in company 3 this asks nm_tnomi for a row with cod_empr 3 and cod_tnom
            // 5; the same code in company 4 does not count.
            if (!exists(QStringLiteral("SELECT 1 FROM %1 WHERE cod_empr = ? AND %2 = ?")
                            .arg(ref.table, ref.codeColumn),
                        {company, code})) {
                return QStringLiteral("«%1»: %2 %3 no existe en la empresa %4; cargue antes %5")
                    .arg(ref.column, ref.what)
                    .arg(code.toInt())
                    .arg(company.toInt())
                    .arg(ref.table);
            }
        }
        const QString settlement = values.value(QStringLiteral("TIP_LIQU")).toString();
        // An empty settlement type passes the value set, as a row may have none, but it counts as
        // "not G" in the check that follows.
        if (checked(QStringLiteral("TIP_LIQU"))) {
            if (!settlement.isEmpty() && settlement != QLatin1String("E") &&
                settlement != QLatin1String("G")) {
                return QStringLiteral("«TIP_LIQU» es «%1»; se espera E (por empresa) o G (por "
                                      "grupo de empresas)")
                    .arg(settlement);
            }
            // Only a row settled per group keeps associated companies.
            if (settlement != QLatin1String("G") && !storedKey.isEmpty() &&
                exists(QStringLiteral("SELECT 1 FROM NM_DPAPU WHERE COD_EMPR = ? AND ANO_PROC = ?"),
                       storedKey)) {
                return QStringLiteral("«TIP_LIQU» es «%1», pero el registro de parámetros (%2) "
                                      "tiene empresas asociadas, que solo lleva uno liquidado por "
                                      "grupo (G); bórrelas antes")
                    .arg(settlement, keyText(parameterKey(), storedKey));
            }
        }
        // Null passes, and so do 0 to 4; -1 and 5 are refused.
        const QVariant cap = values.value(QStringLiteral("TOP_TIPO"));
        if (checked(QStringLiteral("TOP_TIPO")) && !cap.isNull() &&
            (cap.toInt() < 0 || cap.toInt() > 4)) {
            return QStringLiteral("«TOP_TIPO» es %1; se espera 1 (Empleado Completo), 2 (Carga "
                                  "Completa), 3 (Solo Empleado), 4 (Solo Carga) o 0 (Proporcional)")
                .arg(cap.toInt());
        }
        return {};
    }

    // The reason `values` cannot be an associated company, or empty. A
    // parameter row that does not exist is the resolver's to name.
    QString associatedCompany(const QHash<QString, QVariant> &values)
    {
        // Unlike parameterRow(), this takes no Checked: the values are judged whether the row is
        // new or stored. A null EMP_ASOC is passed over here.
        const QVariant associated = values.value(QStringLiteral("EMP_ASOC"));
        if (!associated.isNull() && !companyExists(associated.toInt())) {
            return QStringLiteral("«EMP_ASOC»: la empresa %1 no existe; cargue antes GN_EMPRE")
                .arg(associated.toInt());
        }
        const QVariantList key{values.value(kCompanyColumn),
                               values.value(QStringLiteral("ANO_PROC"))};
        if (key[0].isNull() || key[1].isNull())
            return {};
        // Reads within the load's own transaction, so a parameter row stored moments earlier from
        // the NM_PARPU file is found, with the settlement type that file gave it.
        QSqlQuery query =
            m_db.exec(QStringLiteral("SELECT TIP_LIQU FROM NM_PARPU WHERE COD_EMPR = ? AND "
                                     "ANO_PROC = ?"),
                      key, QStringLiteral("revisar los datos existentes"));
        if (!query.next())
            return {};
        // The value comes straight from the query, not through the dialect's fromDatabase(), so
        // trailing blanks are cut before the comparison: "G " must count as G.
        const QString settlement = rightTrimmed(query.value(0).toString());
        query.finish();
        if (settlement == QLatin1String("G"))
            return {};
        return QStringLiteral("el registro de parámetros (%1) se liquida %2; solo uno liquidado "
                              "por grupo (TIP_LIQU = G) lleva empresas asociadas")
            .arg(keyText(parameterKey(), key),
                 settlement.isEmpty()
                     ? QStringLiteral("sin tipo de liquidación")
                     : QStringLiteral("por empresa (TIP_LIQU = %1)").arg(settlement));
    }

    static const QStringList &parameterKey()
    {
        static const QStringList key{QStringLiteral("COD_EMPR"), QStringLiteral("ANO_PROC")};
        return key;
    }

private:
    bool companyExists(int company)
    {
        // Absent companies are remembered as well as present ones: 200 lines naming an unknown
        // company cost one query. This holds because the load writes only the two parameter tables
        // and never GN_EMPRE.
        if (const auto it = m_companies.constFind(company); it != m_companies.cend())
            return *it;
        const bool found =
            exists(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"), {company});
        m_companies.insert(company, found);
        return found;
    }

    bool exists(const QString &sql, const QVariantList &binds)
    {
        QSqlQuery query = m_db.exec(sql, binds, QStringLiteral("revisar los datos existentes"));
        const bool found = query.next();
        // Only the first row is fetched, so the result is closed explicitly; an SQLite statement
        // not run to its end would keep its read snapshot open.
        query.finish();
        return found;
    }

    Database &m_db;
    QHash<int, bool> m_companies;
};

// The stored row of `table` with key `key`, every column, or nothing.
std::optional<QVariantList> storedRow(Database &db, const TableDef &table, const QVariantList &key)
{
    // The result follows the order of table.columns, which loadRecord() relies on when it picks
    // values by index. `key` must follow the order of table.primaryKey and have no nulls, since "=
    // NULL" matches no row.
    QStringList columns;
    for (const ColumnDef &c : table.columns)
        columns.append(c.name);
    QStringList where;
    QVariantList binds;
    for (qsizetype k = 0; k < table.primaryKey.size(); ++k) {
        const ColumnDef *column = table.column(table.primaryKey[k]);
        where.append(column->name + QStringLiteral(" = ?"));
        binds.append(db.dialect().toDatabase(*column, key[k]));
    }
    QSqlQuery query = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(columns.join(QStringLiteral(", ")), table.name,
                                       where.join(QStringLiteral(" AND "))),
                              binds, QStringLiteral("revisar los datos existentes"));
    if (!query.next())
        return std::nullopt;
    QVariantList row;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        row.append(db.dialect().fromDatabase(table.columns[i], query.value(int(i))));
    query.finish();
    return row;
}

// Carries the state shared by all files of one load: the result being filled, the resolver, the
// rules and the progress count. It neither opens nor commits a transaction; the caller must hold
// one open, and the session and result must outlive it.
class Loader final
{
public:
    Loader(Database &db, const Session &session, CsvImport::Mode mode,
           ParameterFile::Result &result, const std::function<void(qsizetype, qsizetype)> &progress,
           qsizetype total)
        : m_db(db), m_session(session), m_mode(mode), m_result(result), m_resolver(db), m_rules(db),
          m_progress(progress), m_total(total)
    {
    }

    void load(const ParameterFile::File &file, const CsvImport::Sheet &sheet)
    {
        // The table name must be one the catalog knows, in the catalog's spelling, as the pointer
        // is dereferenced at once.
        const TableDef &table = *Catalog::table(file.table);
        ParameterFile::Counts counts;
        counts.table = table.name;
        // Kept per file. When a second file for the same table repeats a key, the row from the
        // first is already in the transaction, so it is treated as a stored row.
        QHash<QString, int> keysInFile; // key text -> line
        for (const ColumnDef *column : sheet.columns) {
            if (isAudit(*column) && !m_result.ignoredColumns.contains(column->name))
                m_result.ignoredColumns.append(column->name);
        }
        for (const CsvImport::Record &record : sheet.records) {
            const auto refuse = [&](const QString &reason) {
                m_result.refused.append(QStringLiteral("%1, línea %2: %3.")
                                            .arg(file.name)
                                            .arg(record.line)
                                            .arg(withoutFullStop(reason)));
            };
            // loadRecord() takes fields by the index of their column, so the counts must agree
            // first: a line of 6 fields under a header of 7 would be read past its end.
            if (record.fields.size() != sheet.columns.size()) {
                refuse(QStringLiteral("tiene %1 campos y la primera línea nombra %2")
                           .arg(record.fields.size())
                           .arg(sheet.columns.size()));
                continue;
            }
            // Caught line by line, so that one run reports every refused line and not just the
            // first. Any other exception leaves load() and the transaction is undone.
            try {
                loadRecord(table, sheet, record, keysInFile, counts);
            } catch (const RemoteError &e) {
                refuse(e.message());
            }
            // The count runs on across files, as m_total covers them all. With 2500 lines judged
            // here the callback hears 1000 and 2000, so it must not wait for a call where done
            // equals total.
            if (m_progress && ++m_done % 1000 == 0)
                m_progress(m_done, m_total);
        }
        m_result.counts.append(counts);
    }

private:
    void loadRecord(const TableDef &table, const CsvImport::Sheet &sheet,
                    const CsvImport::Record &record, QHash<QString, int> &keysInFile,
                    ParameterFile::Counts &counts)
    {
        // Starts as an insert and becomes an update only if a stored row is found. The lists
        // fields, current and, for an update, original run in parallel, one entry per loaded
        // column.
        RowChange change;
        change.kind = ChangeKind::Insert;
        QHash<QString, QVariant> values;
        for (qsizetype c = 0; c < sheet.columns.size(); ++c) {
            const ColumnDef &column = *sheet.columns[c];
            if (isAudit(column))
                continue; // the server stamps the row
            const QVariant value = CsvImport::value(column, record.fields[c], sheet.decimalComma);
            values.insert(column.name, value);
            change.fields.append(Catalog::fieldDef(column));
            change.current.append(value);
        }
        QVariantList key;
        bool keyComplete = true;
        for (const QString &column : table.primaryKey) {
            key.append(values.value(column));
            keyComplete = keyComplete && !key.last().isNull();
        }
        std::optional<QVariantList> stored;
        // A key with a null part can be neither compared nor looked up; the line goes on as an
        // insert and the resolver refuses it.
        if (keyComplete) {
            const QString keyLabel = keyText(table.primaryKey, key);
            if (const auto it = keysInFile.constFind(keyLabel); it != keysInFile.cend()) {
                throw RemoteError(
                    ErrorCode::Invalid,
                    QStringLiteral("repite la llave %1 de la línea %2").arg(keyLabel).arg(*it));
            }
            keysInFile.insert(keyLabel, record.line);
            stored = storedRow(m_db, table, key);
            if (stored && m_mode == CsvImport::Mode::Insert) {
                throw RemoteError(ErrorCode::Duplicate,
                                  QStringLiteral("la llave %1 ya existe en la base de datos (con "
                                                 "--update se actualiza esa fila)")
                                      .arg(keyLabel));
            }
        }
        // Of a stored row, only what the file changes is stored and checked;
        // the stored values stand for the columns the file leaves out.
        QSet<QString> changed;
        if (stored) {
            change.kind = ChangeKind::Update;
            for (qsizetype i = 0; i < change.fields.size(); ++i) {
                // column() returns a pointer into table.columns, so the difference is the column's
                // index there. The file may order its columns differently: its first column may be
                // the table's fourth, giving i = 0 and at = 3.
                const qsizetype at = table.column(change.fields[i].name) - table.columns.data();
                change.original.append(stored->at(at));
                if (!sameColumnValue(stored->at(at), change.current[i]))
                    changed.insert(change.fields[i].name);
            }
            // Nothing differs, so the resolver is not called and the row keeps its audit stamps.
            // Loading the same file twice with --update thus counts its lines as unchanged the
            // second time.
            if (changed.isEmpty()) {
                ++counts.unchanged;
                return;
            }
            // Completes only `values`, which the rules read, and not `change`. Without it, a file
            // lacking COD_EMPR's companions, such as TIP_LIQU, would have those columns judged as
            // null.
            for (qsizetype i = 0; i < table.columns.size(); ++i) {
                if (!values.contains(table.columns[i].name))
                    values.insert(table.columns[i].name, stored->at(i));
            }
        }
        const Rules::Checked checked = [&stored, &changed](const QString &column) {
            return !stored || changed.contains(column);
        };
        // The key is passed only for a stored row; an empty one tells parameterRow() that no
        // associated companies can hang from the row yet.
        const QString reason =
            table.name == kParameters
                ? m_rules.parameterRow(values, checked, stored ? key : QVariantList())
                : m_rules.associatedCompany(values);
        if (!reason.isEmpty())
            throw RemoteError(ErrorCode::Invalid, reason);
        // Runs inside the transaction that ParameterFile::load() opened, so later lines see this
        // row. The counter moves only after this returns without throwing.
        m_resolver.applyWithin(m_session, table, change);
        ++(stored ? counts.updated : counts.inserted);
    }

    Database &m_db;
    const Session &m_session;
    CsvImport::Mode m_mode;
    ParameterFile::Result &m_result;
    Resolver m_resolver;
    Rules m_rules;
    std::function<void(qsizetype, qsizetype)> m_progress;
    qsizetype m_total = 0;
    qsizetype m_done = 0;
};

// Expects a value already converted by the dialect's fromDatabase(). Null becomes an empty field
// whatever the column type.
QString valueText(const ColumnDef &column, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (column.type) {
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::BigInt:
        return QString::number(value.toLongLong());
    case ColumnType::Float:
        // The shortest text that reads back as the same number, in any locale.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Written to the second; any fraction is dropped.
    case ColumnType::Timestamp:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ColumnType::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case ColumnType::Char:
    case ColumnType::VarChar:
        return csvField(value.toString(), false);
    }
    return {};
}

} // namespace

// The order is a rule, not a convenience: load() sorts by position in this list, and an associated
// company needs its parameter row stored first.
QStringList ParameterFile::tables()
{
    return {kParameters, kAssociated};
}

// Ignores case and returns the catalog's spelling, so "nm_parpu" gives NM_PARPU.
QString ParameterFile::tableNamed(const QString &name)
{
    for (const QString &table : tables()) {
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    return {};
}

ParameterFile::Result ParameterFile::load(Database &db, const Session &session,
                                          const QList<File> &files, CsvImport::Mode mode,
                                          const std::function<void(qsizetype, qsizetype)> &progress)
{
    QList<File> ordered = files;
    // Positions in tables() are the sort key: files for NM_DPAPU and NM_PARPU have 1 and 0 and
    // change places. The sort is stable, so several files for one table load in the order given.
    std::stable_sort(ordered.begin(), ordered.end(), [](const File &a, const File &b) {
        return tables().indexOf(a.table) < tables().indexOf(b.table);
    });
    // Every file is read whole before anything is stored.
    QList<CsvImport::Sheet> sheets;
    // Runs before the transaction begins, so a file that cannot be read throws with the database
    // untouched.
    for (const File &file : ordered)
        sheets.append(CsvImport::read(*Catalog::table(file.table), file.csv, file.name));

    qsizetype total = 0;
    for (const CsvImport::Sheet &sheet : sheets)
        total += sheet.records.size();
    Result result;
    Transaction transaction(db);
    Loader loader(db, session, mode, result, progress, total);
    for (qsizetype f = 0; f < ordered.size(); ++f)
        loader.load(ordered[f], sheets[f]);
    // Without the commit, the Transaction's destructor rolls back when this function returns: one
    // refused line among 500 leaves none stored. The counts are returned all the same and then
    // tell what was accepted, not what was kept.
    if (result.refused.isEmpty())
        transaction.commit();
    return result;
}

qint64 ParameterFile::write(Database &db, const QString &tableName,
                            const std::optional<QList<int>> &companies, QIODevice &out)
{
    // The name may be in any case but must be one of tables(); tableNamed() gives an empty name
    // for others and the result is dereferenced.
    const TableDef &table = *Catalog::table(tableNamed(tableName));
    const auto line = [&out](const QStringList &fields) { writeCsvLine(out, fields); };
    QStringList columns;
    for (const ColumnDef &c : table.columns)
        columns.append(c.name);
    line(columns);
    QString where;
    QVariantList binds;
    if (companies) {
        // No list means all companies, an empty list means none. The header is already out by now,
        // so an empty list yields a file with just that line, and the invalid "IN ()" is never
        // built.
        if (companies->isEmpty())
            return 0;
        QStringList marks;
        for (const int company : *companies) {
            marks.append(QStringLiteral("?"));
            binds.append(company);
        }
        where = QStringLiteral(" WHERE COD_EMPR IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    // Selects the columns in the order of the header, so value i belongs under column i. For
    // companies 3 and 7 the filter reads "WHERE COD_EMPR IN (?, ?)".
    QSqlQuery query = db.exec(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                                  .arg(columns.join(QStringLiteral(", ")), table.name, where,
                                       table.primaryKey.join(QStringLiteral(", "))),
                              binds, QStringLiteral("leer los parámetros"));
    qint64 written = 0;
    while (query.next()) {
        QStringList fields;
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const ColumnDef &column = table.columns[i];
            fields.append(
                valueText(column, db.dialect().fromDatabase(column, query.value(int(i)))));
        }
        line(fields);
        ++written;
    }
    query.finish();
    return written;
}

} // namespace appserver
