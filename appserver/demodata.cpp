/*
 * Fills a database that has no companies from one JSON text and counts what it stored. Each
 * company goes in with a logo drawn on the spot, followed by its lists and its parameter rows;
 * programs and accounts come after the companies. Company data passes through one insert routine
 * that checks columns against the catalog, while programs and accounts go through the Accounts
 * class. All writes happen between the opening of one transaction and a commit at the very end,
 * and bad data throws before that commit is reached. Drawing the logos needs a running
 * QGuiApplication.
 */
#include "appserver/demodata.h"

#include "appserver/accounts.h"
#include "appserver/catalog.h"
#include "appserver/columnvalue.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// Never returns, so callers can use a pointer or value right after the check that calls this. The
// message adds the final period, so `detail` comes without one.
[[noreturn]] void badData(const QString &detail)
{
    throw RemoteError(ErrorCode::Invalid,
                      QStringLiteral("Los datos de demostración no son válidos: %1.").arg(detail));
}

// Inserts one row, every column checked against the catalog.
void insertRow(Database &db, const QString &tableName, const QVariantMap &values)
{
    const TableDef *table = Catalog::table(tableName);
    QStringList columns;
    QStringList marks;
    QVariantList binds;
    // The three lists grow in step, so the nth mark and the nth bound value belong to the nth
    // column. Parameter rows bring their keys straight from the JSON, which is why an unknown
    // column must stop here.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const ColumnDef *column = table->column(it.key());
        if (!column)
            badData(QStringLiteral("%1 no tiene la columna %2").arg(tableName, it.key()));
        columns.append(column->name);
        marks.append(QStringLiteral("?"));
        binds.append(db.dialect().toDatabase(*column, toColumnValue(*column, it.value())));
    }
    // Only names taken from the catalog enter the SQL text; the values travel as binds.
    db.exec(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table->name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        binds, QStringLiteral("cargar los datos de demostración"));
}

// A missing key and a value of another type both fail, but an empty list passes: the lists read
// through here must be present, though they may hold nothing.
QJsonArray arrayAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        badData(QStringLiteral("falta la lista «%1»").arg(QLatin1String(key)));
    return value.toArray();
}

// Rows given as arrays, one value per listed column after the company.
int insertList(Database &db, const QString &table, int company, const QJsonArray &rows,
               const QStringList &columns)
{
    for (const QJsonValue &row : rows) {
        const QJsonArray values = row.toArray();
        // A row that is not an array converts to an empty one, so this count refuses it too.
        if (values.size() != columns.size())
            badData(QStringLiteral("una fila de %1 no tiene %2 valores")
                        .arg(table)
                        .arg(columns.size()));
        QVariantMap map{{QStringLiteral("cod_empr"), company}};
        // Values pair with columns by position: with cod_conc and nom_conc, the row [10, "X"]
        // stores 10 in cod_conc and "X" in nom_conc. Reordering a column list therefore means
        // reordering the JSON rows.
        for (qsizetype i = 0; i < columns.size(); ++i)
            map.insert(columns[i], values[i].toVariant());
        insertRow(db, table, map);
    }
    return int(rows.size());
}

// Builds the outline inside `r`. For the logo's area, 16 to 224 on both axes, the diamond's
// corners are (120,16), (224,120), (120,224) and (16,120).
QPainterPath shapePath(const QString &shape, const QRectF &r)
{
    QPainterPath path;
    const QPointF c = r.center();
    if (shape == QLatin1String("circle")) {
        path.addEllipse(r);
    } else if (shape == QLatin1String("diamond")) {
        path.moveTo(c.x(), r.top());
        path.lineTo(r.right(), c.y());
        path.lineTo(c.x(), r.bottom());
        path.lineTo(r.left(), c.y());
        path.closeSubpath();
    } else if (shape == QLatin1String("hexagon")) {
        // A quarter of the width is cut from each end of the top and bottom edges: with a width of
        // 208, w is 52 and the flat top runs from x 68 to 172.
        const double w = r.width() / 4;
        path.moveTo(r.left() + w, r.top());
        path.lineTo(r.right() - w, r.top());
        path.lineTo(r.right(), c.y());
        path.lineTo(r.right() - w, r.bottom());
        path.lineTo(r.left() + w, r.bottom());
        path.lineTo(r.left(), c.y());
        path.closeSubpath();
    } else if (shape == QLatin1String("shield")) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.top());
        // The sides are straight down to 45% of the height, y 109.6 in the logo's area; two
        // mirrored curves then meet at the bottom centre.
        path.lineTo(r.right(), r.top() + r.height() * 0.45);
        path.quadTo(r.right(), r.bottom() - r.height() * 0.15, c.x(), r.bottom());
        path.quadTo(r.left(), r.bottom() - r.height() * 0.15, r.left(),
                    r.top() + r.height() * 0.45);
        path.closeSubpath();
    } else if (shape == QLatin1String("square")) {
        path.addRoundedRect(r, r.width() * 0.12, r.height() * 0.12);
    } else {
        badData(QStringLiteral("forma de logotipo desconocida «%1»").arg(shape));
    }
    return path;
}

// A missing key or a value that is not a string reads as empty text, which is no valid colour, so
// it is refused as well.
QColor colourAt(const QJsonObject &logo, const char *key)
{
    const QColor colour = QColor::fromString(logo.value(QLatin1String(key)).toString());
    if (!colour.isValid())
        badData(QStringLiteral("el color «%1» del logotipo no es válido").arg(QLatin1String(key)));
    return colour;
}

} // namespace

QByteArray DemoData::drawLogo(const QJsonObject &logo)
{
    // Drawing text needs the font system that QGuiApplication sets up. The cast also gives null
    // when no application object exists.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("Dibujar los logotipos de demostración requiere una "
                                         "aplicación gráfica (QGuiApplication)."));
    }
    // The colours are checked before any painting starts; the shape is checked later, when its
    // path is built.
    const QColor background = colourAt(logo, "background");
    const QColor accent = colourAt(logo, "accent");
    const QColor text = colourAt(logo, "text");
    const QString letters = logo.value(QStringLiteral("letters")).toString();

    // The report header keeps about 20 x 23 mm for the logo.
    QImage image(240, 280, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled before drawing.
    image.fill(Qt::white);
    {
        // This block destroys the painter, which ends the painting before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(16, 16, 208, 208);
        const QPainterPath path = shapePath(logo.value(QStringLiteral("shape")).toString(), area);
        // The 10-pixel pen is centred on the outline, so about 5 pixels fall outside the area,
        // still clear of the image border and of the bar at y 246.
        painter.setPen(QPen(accent, 10));
        painter.setBrush(background);
        painter.drawPath(path);

        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        // Three or more letters take the smaller size to fit the shape. Pixel sizes keep the
        // result independent of the screen's resolution.
        font.setPixelSize(letters.size() > 2 ? 64 : 84);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(area, Qt::AlignCenter, letters);

        // Without a pen the bar keeps its exact 160 x 14 size; a radius of 7, half its height,
        // rounds the ends fully.
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(40, 246, 160, 14), 7, 7);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Reads the JSON from the Qt resources built into the program, then follows the same path as any
// other text.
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
    // A text that fails to parse gives a null document, which is not an object either, so this one
    // test catches both cases.
    if (!document.isObject())
        badData(error.errorString());
    const QJsonObject root = document.object();

    {
        // The enclosing block ends the query's life before the transaction begins.
        QSqlQuery existing = db.exec(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"), {},
                                     QStringLiteral("revisar las empresas"));
        // A single company is enough to refuse the load; no other table is looked at.
        if (existing.next() && existing.value(0).toInt() > 0) {
            throw RemoteError(ErrorCode::Duplicate,
                              QStringLiteral("La base de datos ya tiene empresas; los datos de "
                                             "demostración solo se cargan en una base vacía."));
        }
    }

    // User and time come from the JSON and not from the session or the clock, so loading the same
    // text again stamps the same values.
    const QJsonObject audit = root.value(QStringLiteral("audit")).toObject();
    const QString auditUser = audit.value(QStringLiteral("user")).toString();
    const QDateTime auditTime =
        platform::remote::wire::dateTimeFromText(audit.value(QStringLiteral("time")).toString());
    // Takes the row by value, so the caller's map stays without the stamps. A stamp replaces an
    // entry the JSON gave under the same key.
    auto stamped = [&](QVariantMap row) {
        row.insert(kAuditUser, auditUser);
        row.insert(kAuditTime, auditTime);
        row.insert(kAuditState, QStringLiteral("A"));
        return row;
    };

    Summary summary;
    // Opened after the checks above, which write nothing; from here on an exception leaves the
    // function before the commit.
    Transaction transaction(db);
    for (const QJsonValue &value : arrayAt(root, "companies")) {
        const QJsonObject company = value.toObject();
        const int code = company.value(QStringLiteral("code")).toInt();
        // The company row goes in ahead of the rows that carry its code. NIT_EMPR is read as a
        // double because toInt() gives 0 for numbers beyond the int range, while a double holds
        // whole numbers exactly up to 2^53.
        insertRow(
            db, QStringLiteral("GN_EMPRE"),
            {{QStringLiteral("COD_EMPR"), code},
             {QStringLiteral("INI_EMPR"), company.value(QStringLiteral("initials")).toString()},
             {QStringLiteral("NOM_EMPR"), company.value(QStringLiteral("name")).toString()},
             {QStringLiteral("BMP_REPO"),
              drawLogo(company.value(QStringLiteral("logo")).toObject())},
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
            // Unlike the lists above, a parameter row is an object whose keys are column names.
            QVariantMap row = p.toObject().toVariantMap();
            // Taken out of the map because it is no column of the row, and insertRow refuses
            // unknown keys. When absent, the list is empty and no associated rows follow.
            const QVariantList associated = row.take(QStringLiteral("associated")).toList();
            row.insert(kCompanyColumn, code);
            insertRow(db, QStringLiteral("NM_PARPU"), stamped(row));
            ++summary.parameterRows;
            // Each associated company becomes its own row with the parent's year: ANO_PROC 2020
            // with [2, 3] gives two NM_DPAPU rows, both for 2020.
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

    // Works on the same database object, inside the open transaction. Programs go first, so their
    // paths are set before the accounts below are granted them.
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
        // The JSON carries a password hash, handed over as it is. The account is added before the
        // calls below that disable it or grant to it by code.
        accounts.addWithHash(code, account.value(QStringLiteral("name")).toString(),
                             account.value(QStringLiteral("type")).toString(),
                             account.value(QStringLiteral("passwordHash")).toString());
        if (account.value(QStringLiteral("disabled")).toBool())
            accounts.setDisabled(code, true);
        // Both grant lists are optional: a missing one reads as an empty array, where arrayAt
        // would refuse it.
        for (const QJsonValue &company : account.value(QStringLiteral("companies")).toArray())
            accounts.grantCompany(code, company.toInt());
        for (const QJsonValue &program : account.value(QStringLiteral("programs")).toArray())
            accounts.grantProgram(code, program.toString());
        ++summary.accounts;
    }
    // Reached only when nothing above has thrown, so the counts returned describe a complete load.
    transaction.commit();
    return summary;
}

} // namespace appserver
