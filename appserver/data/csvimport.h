#pragma once

#include "platform/core/export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Loads reference data (companies, concepts, provisions, payroll classes,
// prototypes, programs) from a CSV file with a header row into a production
// database: every line validated against the table's columns, keys and
// companies, and stored all at once or not at all.
namespace appserver {

class Database;
struct ColumnDef;
struct TableDef;

class VANDRA_EXPORT CsvImport final
{
public:
    enum class Mode {
        Insert,        // a key that exists already refuses its line
        InsertOrUpdate // it updates that row's columns the file names
    };

    struct Result
    {
        int stored = 0;  // rows inserted
        int updated = 0; // rows that existed and were updated (InsertOrUpdate)
        // "Línea N: reason", in file order; not empty means nothing was stored.
        QStringList refused;
    };

    // The tables that can be loaded, by their names in the catalog.
    static QStringList tables();

    // Reads `csv` (UTF-8, header row naming the columns, "," or ";" between
    // fields, double quotes around fields that hold them) into `table`.
    // Throws RemoteError(Invalid) for a file that cannot be read as a whole
    // (unknown table or column, missing key column, not UTF-8, too large);
    // `fileName`, when given, names it in that message.
    static Result run(Database &db, const QString &table, const QByteArray &csv,
                      Mode mode = Mode::Insert, const QString &fileName = QString());

    // A file as rows of one table: the columns its header names, in its
    // order, and the records after it, each with the line it starts on.
    struct Record
    {
        int line = 0;
        QStringList fields;
    };
    struct Sheet
    {
        QList<const ColumnDef *> columns;
        QList<Record> records;
        // ";" between fields, as spreadsheets in Spanish write: "," is then
        // the decimal mark.
        bool decimalComma = false;
    };
    // Reads the file whole, as run() does: UTF-8 (a byte-order mark is
    // skipped), CRLF or LF, the separator the header uses, every key and
    // required column of `table` in the header. Throws RemoteError(Invalid).
    static Sheet read(const TableDef &table, const QByteArray &csv, const QString &fileName);
    // A field's text as the value `column` holds (empty: null); throws
    // RemoteError(Invalid) naming the text and the column.
    static QVariant value(const ColumnDef &column, const QString &raw, bool decimalComma);

    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
};

} // namespace appserver
