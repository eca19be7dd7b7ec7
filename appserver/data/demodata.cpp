/*
 * Fills an empty database with demonstration companies, programs and accounts described by a JSON
 * document. loadBuiltIn() takes that document from the program's resources and hands it to load(),
 * which first refuses a database that already has companies or accounts. Everything is then
 * written in one transaction, each company before the rows that carry its code, and programs
 * before accounts. Table rows go through insertRow(), which checks them against the catalogue,
 * while programs and accounts go through Accounts. A fault in the data throws before the commit,
 * and the summary counts what was loaded.
 */
#include "appserver/data/demodata.h"

#include "appserver/auth/accounts.h"
#include "appserver/db/catalog.h"
#include "appserver/db/columnvalue.h"
#include "platform/core/jsonerror.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

[[noreturn]] void badData(const QString &detail)
{
    throw RemoteError(ErrorCode::Invalid,
                      QStringLiteral("Los datos de demostración no son válidos: %1.").arg(detail));
}

// Inserts one row, every column checked against the catalog.
void insertRow(Database &db, const QString &tableName, const QVariantMap &values)
{
    // The pointer is used without a test, so tableName must be a table of the catalogue; the
    // callers here pass fixed names. Column names, marks and binds grow together in one loop,
    // which keeps each value at the place of its column.
    const TableDef *table = Catalog::table(tableName);
    QStringList columns;
    QStringList marks;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const ColumnDef *column = table->column(it.key());
        if (!column)
            badData(QStringLiteral("%1 no tiene la columna %2").arg(tableName, it.key()));
        columns.append(column->name);
        marks.append(QStringLiteral("?"));
        // Two conversions in this order: first the loose JSON value to the type of the column,
        // then that to the form the dialect of this database binds.
        binds.append(db.dialect().toDatabase(*column, toColumnValue(*column, it.value())));
    }
    db.exec(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table->name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        binds, QStringLiteral("cargar los datos de demostración"));
}

QJsonArray arrayAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key gives an undefined value, which is not an array, so it is refused just like a
    // value of another type. An empty list is accepted.
    if (!value.isArray())
        badData(QStringLiteral("falta la lista «%1»").arg(QLatin1String(key)));
    return value.toArray();
}

// Rows given as arrays, one value per listed column after the company.
int insertList(Database &db, const QString &table, int company, const QJsonArray &rows,
               const QStringList &columns)
{
    for (const QJsonValue &row : rows) {
        // A row that is not an array turns into an empty one and is then refused by the size
        // check.
        const QJsonArray values = row.toArray();
        if (values.size() != columns.size())
            badData(QStringLiteral("una fila de %1 no tiene %2 valores")
                        .arg(table)
                        .arg(columns.size()));
        // With company 1, columns cod_conc and nom_conc and the row [10, "Sueldo"], the map
        // becomes cod_empr 1, cod_conc 10, nom_conc "Sueldo". The order of values in the data must
        // therefore follow the column list given by the caller.
        QVariantMap map{{QStringLiteral("cod_empr"), company}};
        for (qsizetype i = 0; i < columns.size(); ++i)
            map.insert(columns[i], values[i].toVariant());
        insertRow(db, table, map);
    }
    return int(rows.size());
}

// A company logo: a PNG file of the demo folder, named by the data. Only a
// plain file name, so the data can never read another resource.
QByteArray logoPicture(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+\\.png$"));
    // "acme-1.png" matches; "sub/acme.png" does not, because neither a slash nor a further point
    // is allowed before the extension.
    if (!plain.match(name).hasMatch())
        badData(
            QStringLiteral("el logotipo «%1» no es un archivo PNG de la demostración").arg(name));
    QFile file(QStringLiteral(":/appserver/demo/") + name);
    if (!file.open(QIODevice::ReadOnly))
        badData(QStringLiteral("el servidor no trae el logotipo «%1»").arg(name));
    return file.readAll();
}

} // namespace

DemoData::Summary DemoData::loadBuiltIn(Database &db)
{
    QFile file(QStringLiteral(":/appserver/demo/demo.json"));
    if (!file.open(QIODevice::ReadOnly))
        badData(QStringLiteral("el servidor no trae el archivo de demostración"));
    return load(db, file.readAll());
}

DemoData::Summary DemoData::load(Database &db, const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject())
        badData(platform::core::jsonErrorText(error.error));
    const QJsonObject root = document.object();

    {
        // Both counts are taken before the transaction opens, and the braces end each query there
        // as well.
        QSqlQuery existing = db.exec(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"), {},
                                     QStringLiteral("revisar las empresas"));
        if (existing.next() && existing.value(0).toInt() > 0) {
            throw RemoteError(ErrorCode::Duplicate,
                              QStringLiteral("La base de datos ya tiene empresas; los datos de "
                                             "demostración solo se cargan en una base vacía."));
        }
    }
    {
        // The demo brings a public account; it never joins real ones.
        QSqlQuery accounts = db.exec(QStringLiteral("SELECT COUNT(*) FROM app_account"), {},
                                     QStringLiteral("revisar las cuentas"));
        if (accounts.next() && accounts.value(0).toInt() > 0) {
            throw RemoteError(ErrorCode::Duplicate,
                              QStringLiteral("La base de datos ya tiene cuentas; los datos de "
                                             "demostración solo se cargan en una base vacía."));
        }
    }

    const QJsonObject audit = root.value(QStringLiteral("audit")).toObject();
    const QString auditUser = audit.value(QStringLiteral("user")).toString();
    const QDateTime auditTime =
        platform::remote::wire::dateTimeFromText(audit.value(QStringLiteral("time")).toString());
    // Takes the row by value and returns a copy with the three audit columns set, replacing any
    // the data brought. The caller's row stays as it was, so its other values can still be read
    // afterwards.
    auto stamped = [&](QVariantMap row) {
        row.insert(kAuditUser, auditUser);
        row.insert(kAuditTime, auditTime);
        row.insert(kAuditState, QStringLiteral("A"));
        return row;
    };

    Summary summary;
    Transaction transaction(db);
    for (const QJsonValue &value : arrayAt(root, "companies")) {
        const QJsonObject company = value.toObject();
        const int code = company.value(QStringLiteral("code")).toInt();
        // The company goes in first, since the lists below carry its code. The tax number is read
        // as a double because toInt() gives 0 for a number beyond the int range, such as
        // 8000000000, which a double holds exactly.
        insertRow(
            db, QStringLiteral("GN_EMPRE"),
            {{QStringLiteral("COD_EMPR"), code},
             {QStringLiteral("INI_EMPR"), company.value(QStringLiteral("initials")).toString()},
             {QStringLiteral("NOM_EMPR"), company.value(QStringLiteral("name")).toString()},
             {QStringLiteral("BMP_REPO"),
              logoPicture(company.value(QStringLiteral("logo")).toString())},
             {QStringLiteral("NIT_EMPR"), company.value(QStringLiteral("nit")).toDouble()},
             {QStringLiteral("PAI_EMPR"), company.value(QStringLiteral("country")).toInt()}});
        ++summary.companies;
        summary.concepts +=
            insertList(db, QStringLiteral("nm_conce"), code, arrayAt(company, "concepts"),
                       {QStringLiteral("cod_conc"), QStringLiteral("nom_conc")});
        summary.provisions +=
            insertList(db, QStringLiteral("nm_bepro"), code, arrayAt(company, "provisions"),
                       {QStringLiteral("cod_prov"), QStringLiteral("ind_prov"),
                        QStringLiteral("tip_prov"), QStringLiteral("nom_prov")});
        summary.payrollClasses +=
            insertList(db, QStringLiteral("nm_tnomi"), code, arrayAt(company, "payrollClasses"),
                       {QStringLiteral("cod_tnom"), QStringLiteral("nom_tnom")});
        summary.prototypes += insertList(
            db, QStringLiteral("nm_tprot"), code, arrayAt(company, "prototypes"),
            {QStringLiteral("cod_prot"), QStringLiteral("tip_prot"), QStringLiteral("nom_prot")});

        for (const QJsonValue &p : arrayAt(company, "parameters")) {
            QVariantMap row = p.toObject().toVariantMap();
            // "associated" is not a column, so it is taken out of the row before insertRow(),
            // which refuses names the catalogue does not have. Every other key of the object must
            // be a column of NM_PARPU.
            const QVariantList associated = row.take(QStringLiteral("associated")).toList();
            row.insert(kCompanyColumn, code);
            insertRow(db, QStringLiteral("NM_PARPU"), stamped(row));
            ++summary.parameterRows;
            // Each associated company becomes a row of its own, tied to the parameters by company
            // and year. A parameter object with ANO_PROC 2020 and associated [2, 3] gives one row
            // in NM_PARPU and two in NM_DPAPU.
            for (const QVariant &other : associated) {
                insertRow(
                    db, QStringLiteral("NM_DPAPU"),
                    stamped({{kCompanyColumn, code},
                             {QStringLiteral("ANO_PROC"), row.value(QStringLiteral("ANO_PROC"))},
                             {QStringLiteral("EMP_ASOC"), other}}));
                ++summary.associatedCompanies;
            }
        }
    }

    // Works on the same db, inside the transaction opened above, so accounts and programs are
    // committed together with the companies.
    Accounts accounts(db);
    for (const QJsonValue &value : arrayAt(root, "programs")) {
        const QJsonObject program = value.toObject();
        accounts.setProgramPath(program.value(QStringLiteral("code")).toString(),
                                program.value(QStringLiteral("path")).toString());
        ++summary.programs;
    }
    for (const QJsonValue &value : arrayAt(root, "accounts")) {
        const QJsonObject account = value.toObject();
        const QString code = account.value(QStringLiteral("code")).toString();
        // The data carries a password hash, which is handed on as it stands; no password is read
        // or hashed here.
        accounts.addWithHash(code, account.value(QStringLiteral("name")).toString(),
                             account.value(QStringLiteral("type")).toString(),
                             account.value(QStringLiteral("passwordHash")).toString());
        if (account.value(QStringLiteral("disabled")).toBool())
            accounts.setDisabled(code, true);
        // Unlike the lists read with arrayAt(), these two may be absent: toArray() then gives an
        // empty array and the account gets no grants of that kind. A missing "disabled" likewise
        // reads as false.
        for (const QJsonValue &company : account.value(QStringLiteral("companies")).toArray())
            accounts.grantCompany(code, company.toInt());
        for (const QJsonValue &program : account.value(QStringLiteral("programs")).toArray())
            accounts.grantProgram(code, program.toString());
        ++summary.accounts;
    }
    // Until this point nothing is final, so a bad logo or account at the end of the data also
    // holds back the companies before it.
    transaction.commit();
    return summary;
}

} // namespace appserver
