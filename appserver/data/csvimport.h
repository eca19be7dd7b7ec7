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
    // (unknown table or column, missing key column, not UTF-8, too large).
    static Result run(Database &db, const QString &table, const QByteArray &csv,
                      Mode mode = Mode::Insert);

    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
};

} // namespace appserver
