/*
 * Turns a CSV file into rows of one catalogue table and writes them in a single transaction. run()
 * picks the table, read() decodes the bytes and matches the header to columns, and value()
 * converts each field. Faults of the file as a whole throw, while faults of one record are
 * collected with its line number, and a single refused record is enough to return before anything
 * is written. Header, values and SQL are tied together by position: values[c] belongs to
 * columns[c] from the header check to the last bind.
 */
#include "appserver/data/csvimport.h"

#include "appserver/db/catalog.h"
#include "appserver/db/columnvalue.h"
#include "appserver/db/database.h"
#include "platform/remote/remoteerror.h"

#include <QLocale>
#include <QSet>
#include <QStringDecoder>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// The reason is set in the middle of a sentence that ends in its own point, so callers pass it in
// lower case and without one. As this never returns, the code after a failed check can count on
// what was checked.
[[noreturn]] void invalidFile(const QString &fileName, const QString &reason)
{
    throw RemoteError(
        ErrorCode::Invalid,
        fileName.isEmpty()
            ? QStringLiteral("El archivo no se puede cargar: %1.").arg(reason)
            : QStringLiteral("El archivo %1 no se puede cargar: %2.").arg(fileName, reason));
}

struct Line
{
    int number = 0; // line of the file where the record starts
    QStringList fields;
};

// RFC 4180 records: quoted fields may hold separators, quotes ("") and line
// breaks; CRLF or LF ends a record; blank lines are skipped.
QList<Line> parseRecords(const QString &text, QChar separator, const QString &fileName)
{
    QList<Line> lines;
    Line current;
    QString field;
    bool quoted = false;
    // Tells a line holding just "" from a blank one. In both the field and the list of fields are
    // empty, but the first is a record with one empty field and the second is no record.
    bool fieldStarted = false;
    int lineNumber = 1;
    current.number = 1;
    auto endField = [&] {
        current.fields.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        if (!(current.fields.isEmpty() && field.isEmpty() && !fieldStarted)) {
            endField();
            lines.append(current);
        }
        current = Line{};
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // A doubled quote stands for one, so "a""b" reads as a"b. The extra step of i
                // skips the second quote, which would otherwise close the field.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++lineNumber;
                field.append(c);
            }
            continue;
        }
        // A quote opens a quoted field only while the field is still empty; in 5"x it is an
        // ordinary character.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            endField();
            fieldStarted = true;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue;
        } else if (c == u'\n') {
            endRecord();
            ++lineNumber;
            current.number = lineNumber;
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    // current.number is still the line where the unfinished record starts, which may be well above
    // the end of the text where the fault shows.
    if (quoted)
        invalidFile(fileName, QStringLiteral("unas comillas abiertas en la línea %1 no se cierran")
                                  .arg(current.number));
    // Stores a last record that has no line break after it. When the text does end in a break, the
    // pending record is empty and endRecord() adds nothing.
    endRecord();
    return lines;
}

bool isLatin1(const QString &text)
{
    // Compares UTF-16 units: "ñ" (U+00F1) passes, "€" (U+20AC) does not.
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

bool exists(Database &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = db.exec(sql, binds, QStringLiteral("revisar los datos existentes"));
    return query.next();
}

} // namespace

QVariant CsvImport::value(const ColumnDef &column, const QString &raw, bool decimalComma)
{
    // Blanks around numbers, dates and base64 are dropped, but in text columns they are part of
    // the value. An empty field becomes null except in a VarChar column, where it goes on as an
    // empty text.
    const QString text =
        column.type == ColumnType::Char || column.type == ColumnType::VarChar ? raw : raw.trimmed();
    if (text.isEmpty() && column.type != ColumnType::VarChar)
        return QVariant();
    // Throws on every call; the QVariant return type is there so that it can stand in a return or
    // a conditional expression beside a real value.
    auto refuse = [&](const QString &expected) -> QVariant {
        throw RemoteError(
            ErrorCode::Invalid,
            QStringLiteral("«%1» no es %2 para «%3»").arg(raw, expected, column.name));
    };
    switch (column.type) {
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::BigInt: {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        return ok ? toColumnValue(column, n) : refuse(QStringLiteral("un número entero"));
    }
    case ColumnType::Float: {
        // With ";" a point can only be a thousands separator ("1.234,5"),
        // and with "," a comma a decimal mark of another locale: either is
        // refused rather than read as another number.
        QString normalized = text;
        if (decimalComma) {
            if (normalized.contains(u'.'))
                normalized.clear();
            normalized.replace(u',', u'.');
        }
        bool ok = false;
        const double d = QLocale::c().toDouble(normalized, &ok);
        if (ok)
            return toColumnValue(column, d);
        return refuse(decimalComma ? QStringLiteral("un número (con «;» entre campos se escribe "
                                                    "con coma decimal y sin separador de miles)")
                                   : QStringLiteral("un número (con «,» entre campos se escribe "
                                                    "con punto decimal y sin separador de miles)"));
    }
    case ColumnType::Char:
    case ColumnType::VarChar:
        if (!isLatin1(text))
            refuse(QStringLiteral("un texto de caracteres latinos (ISO 8859-1)"));
        return toColumnValue(column, text);
    case ColumnType::Blob: {
        // The abort flag makes a character outside the base64 alphabet refuse the field; without
        // it Qt skips such characters and decodes the rest.
        const auto decoded = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? toColumnValue(column, *decoded)
                       : refuse(QStringLiteral("un contenido en base64"));
    }
    case ColumnType::Timestamp:
        return toColumnValue(column, text);
    }
    return refuse(QStringLiteral("un valor"));
}

QStringList CsvImport::tables()
{
    // Serves run() both as the list of permitted tables and as the text of its refusal, so a table
    // missing here cannot be loaded even if the catalogue has it. run() compares names without
    // regard to case and hands the spelling given here to Catalog::table().
    return {QStringLiteral("GN_EMPRE"), QStringLiteral("nm_conce"), QStringLiteral("nm_bepro"),
            QStringLiteral("nm_tnomi"), QStringLiteral("nm_tprot"), QStringLiteral("app_program")};
}

CsvImport::Sheet CsvImport::read(const TableDef &table, const QByteArray &csv,
                                 const QString &fileName)
{
    if (csv.size() > kMaxBytes)
        invalidFile(fileName, QStringLiteral("tiene más de %1 MiB").arg(kMaxBytes / (1024 * 1024)));

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(csv);
    if (decoder.hasError())
        invalidFile(fileName, QStringLiteral("no está en UTF-8"));
    // Left in place, the mark would become part of the first column's name, and trimmed() does not
    // remove it.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);

    // Spreadsheets in Spanish write ";" between fields and "," as decimal mark.
    const qsizetype headerEnd = text.indexOf(u'\n');
    const QString headerText = text.left(headerEnd < 0 ? text.size() : headerEnd);
    // The header alone decides: "a;b" gives ";", while "a,b", "a;b,c" and a header with a single
    // column give ",". The same choice sets the decimal mark for the whole file, so a one-column
    // file is read with a decimal point.
    const QChar separator = headerText.contains(u';') && !headerText.contains(u',') ? u';' : u',';
    const QList<Line> lines = parseRecords(text, separator, fileName);
    if (lines.isEmpty())
        invalidFile(fileName,
                    QStringLiteral("está vacío; la primera línea debe nombrar las columnas"));

    Sheet sheet;
    QList<const ColumnDef *> &columns = sheet.columns;
    for (const QString &name : lines.first().fields) {
        const ColumnDef *column = table.column(name.trimmed());
        if (!column)
            invalidFile(fileName, QStringLiteral("la tabla %1 no tiene la columna «%2»")
                                      .arg(table.name, name.trimmed()));
        if (columns.contains(column))
            invalidFile(fileName,
                        QStringLiteral("la columna «%1» figura dos veces").arg(column->name));
        columns.append(column);
    }
    // contains() compares addresses, so this needs table.column() to return pointers into
    // table.columns. For the same reason the table must outlive the sheet.
    for (const ColumnDef &column : table.columns) {
        if ((column.notNull || table.isKey(column.name)) && !columns.contains(&column))
            invalidFile(fileName,
                        QStringLiteral("falta la columna obligatoria «%1»").arg(column.name));
    }
    sheet.decimalComma = separator == u';';
    for (qsizetype l = 1; l < lines.size(); ++l)
        sheet.records.append(Record{lines[l].number, lines[l].fields});
    return sheet;
}

CsvImport::Result CsvImport::run(Database &db, const QString &tableName, const QByteArray &csv,
                                 Mode mode, const QString &fileName)
{
    const TableDef *table = nullptr;
    for (const QString &name : tables()) {
        if (name.compare(tableName, Qt::CaseInsensitive) == 0)
            table = Catalog::table(name);
    }
    if (!table) {
        invalidFile(fileName,
                    QStringLiteral("«%1» no es una tabla que se pueda cargar (se pueden: %2)")
                        .arg(tableName, tables().join(QStringLiteral(", "))));
    }
    const Sheet sheet = read(*table, csv, fileName);
    const QList<const ColumnDef *> &columns = sheet.columns;
    const ColumnDef *companyColumn = table->column(kCompanyColumn);
    // GN_EMPRE is left out because it is the table the company check looks in: a new company would
    // be refused for not existing yet.
    const bool companyKeyed = companyColumn && table->name != QLatin1String("GN_EMPRE");

    QStringList keyWhere;
    for (const QString &key : table->primaryKey)
        keyWhere.append(table->column(key)->name + QStringLiteral(" = ?"));
    const QString keyExists = QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                                  .arg(table->name, keyWhere.join(QStringLiteral(" AND ")));

    Result result;
    QList<QList<QVariant>> rows;
    QList<bool> present; // per row: its key exists, so it is updated
    QSet<QString> keysInFile;
    QSet<int> knownCompanies;
    for (const Record &line : sheet.records) {
        auto refuse = [&](const QString &reason) {
            result.refused.append(QStringLiteral("Línea %1: %2.").arg(line.line).arg(reason));
        };
        // Must come before the conversion, which indexes line.fields by the number of header
        // columns.
        if (line.fields.size() != columns.size()) {
            refuse(QStringLiteral("tiene %1 campos y la primera línea nombra %2")
                       .arg(line.fields.size())
                       .arg(columns.size()));
            continue;
        }
        QList<QVariant> values;
        try {
            for (qsizetype c = 0; c < columns.size(); ++c)
                values.append(value(*columns[c], line.fields[c], sheet.decimalComma));
        } catch (const RemoteError &e) {
            // refuse() adds the final point itself, so one that the message already has is cut.
            refuse(e.message().endsWith(u'.') ? e.message().chopped(1) : e.message());
            continue;
        }
        QVariantList key;
        QStringList missing;
        for (const QString &keyColumn : table->primaryKey) {
            // indexOf() finds each key column because read() refuses a header that lacks one.
            const QVariant v = values[columns.indexOf(table->column(keyColumn))];
            key.append(v);
            if (v.isNull())
                missing.append(table->column(keyColumn)->name);
        }
        // Adds required columns outside the key; a key column already reported as missing is not
        // named twice.
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (columns[c]->notNull && values[c].isNull() && !missing.contains(columns[c]->name))
                missing.append(columns[c]->name);
        }
        if (!missing.isEmpty()) {
            refuse(QStringLiteral("falta el valor de %1").arg(missing.join(QStringLiteral(", "))));
            continue;
        }
        const QString keyLabel = keyText(table->primaryKey, key);
        // The database check below cannot see repeats inside the file, since no row is written
        // until all lines have passed. The key is noted before the later checks, so a repeat is
        // reported even when the first line with that key is refused further down. This holds in
        // both modes.
        if (keysInFile.contains(keyLabel)) {
            refuse(QStringLiteral("repite la llave %1 de una línea anterior").arg(keyLabel));
            continue;
        }
        keysInFile.insert(keyLabel);
        QVariantList keyBinds;
        for (qsizetype k = 0; k < key.size(); ++k)
            keyBinds.append(db.dialect().toDatabase(*table->column(table->primaryKey[k]), key[k]));
        const bool existing = exists(db, keyExists, keyBinds);
        if (existing && mode == Mode::Insert) {
            refuse(QStringLiteral("la llave %1 ya existe en la base de datos").arg(keyLabel));
            continue;
        }
        if (companyKeyed) {
            const int company = values[columns.indexOf(companyColumn)].toInt();
            // Companies that were found are remembered, so a thousand lines of one company cost
            // one query. A company that is not found is looked up again for each line that names
            // it.
            if (!knownCompanies.contains(company)) {
                if (!exists(db, QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"),
                            {company})) {
                    refuse(QStringLiteral("la empresa %1 no existe; cargue antes GN_EMPRE")
                               .arg(company));
                    continue;
                }
                knownCompanies.insert(company);
            }
        }
        rows.append(values);
        present.append(existing);
    }
    // Leaves before the transaction opens, with both counts at 0 and every refused line listed, so
    // that they can be corrected in one go.
    if (!result.refused.isEmpty())
        return result;

    QStringList names;
    QStringList marks;
    for (const ColumnDef *column : columns) {
        names.append(column->name);
        marks.append(QStringLiteral("?"));
    }
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table->name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // An existing row gets the columns the file names; the others keep
    // their values.
    QStringList sets;
    QList<qsizetype> setColumns;
    QStringList wheres;
    QList<qsizetype> whereColumns;
    // Splits the columns into key and non-key, keeping each position beside its SQL piece. With
    // columns K1, A, K2, B, where K1 and K2 are the key, sets holds A and B, setColumns is 1, 3
    // and whereColumns is 0, 2.
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const bool key = table->isKey(columns[c]->name);
        (key ? wheres : sets).append(columns[c]->name + QStringLiteral(" = ?"));
        (key ? whereColumns : setColumns).append(c);
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                               .arg(table->name, sets.join(QStringLiteral(", ")),
                                    wheres.join(QStringLiteral(" AND ")));
    // The commit comes after the last row, so an exception on the way leaves the whole file
    // uncommitted.
    Transaction transaction(db);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<QVariant> &values = rows[r];
        const auto bound = [&](qsizetype c) {
            return db.dialect().toDatabase(*columns[c], values[c]);
        };
        QVariantList binds;
        if (!present[r]) {
            for (qsizetype c = 0; c < columns.size(); ++c)
                binds.append(bound(c));
            db.exec(insert, binds, QStringLiteral("cargar el archivo"));
            ++result.stored;
            continue;
        }
        // A file that names just key columns has nothing to set, and an UPDATE with an empty SET
        // would not be valid SQL. The existing row is left alone but still counted as updated.
        if (!sets.isEmpty()) {
            // The binds must follow the placeholders of the statement: first those of SET, then
            // those of WHERE.
            for (const qsizetype c : setColumns + whereColumns)
                binds.append(bound(c));
            db.exec(update, binds, QStringLiteral("actualizar las filas del archivo"));
        }
        ++result.updated;
    }
    transaction.commit();
    return result;
}

} // namespace appserver
