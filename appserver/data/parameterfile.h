#pragma once

#include "platform/core/export.h"

#include "appserver/data/csvimport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

// The module's own rows, the profit-sharing parameters (NM_PARPU) with the
// companies associated with a group settlement (NM_DPAPU), out to and in
// from CSV files an operator can edit: one file per table, its first line
// naming the columns. This is how rows move in from an older system and
// between databases.
namespace appserver {

class Database;
struct Session;

class VANDRA_EXPORT ParameterFile final
{
public:
    // NM_PARPU and NM_DPAPU, in the order they load.
    static QStringList tables();
    // The catalog's name of `name` when it is one of tables(), else empty.
    static QString tableNamed(const QString &name);

    struct File
    {
        QString table; // one of tables()
        QString name;  // as the messages name it
        QByteArray csv;
    };

    struct Counts
    {
        QString table;
        int inserted = 0;
        int updated = 0;
        int unchanged = 0; // --update: a line the stored row already matches
    };
    struct Result
    {
        QList<Counts> counts; // per file, in the order they loaded
        // "FILE, línea N: reason.", in load order; not empty means nothing
        // was stored.
        QStringList refused;
        // Audit columns the files name: their values are not loaded, the
        // server stamps the rows.
        QStringList ignoredColumns;
    };

    // Stores the files' rows in one transaction, all or none, each as a
    // change of `session`'s account through the resolver (its checks of
    // types, ranges, keys, parent rows and the account's companies; its
    // stamps; the change history), after the checks a parameter row's codes
    // and value sets must pass. NM_PARPU loads before NM_DPAPU, whatever
    // the order of `files`. Throws RemoteError(Invalid) for a file that
    // cannot be read as a whole.
    // `progress`, when given, hears now and then how many lines of how
    // many were judged.
    static Result load(Database &db, const Session &session, const QList<File> &files,
                       CsvImport::Mode mode,
                       const std::function<void(qsizetype done, qsizetype total)> &progress = {});

    // Writes the rows of `table` (one of tables()) as CSV: a header of the
    // table's columns, one line per row in key order, "," between fields,
    // CRLF, UTF-8; numbers with a decimal point, date-times as
    // "yyyy-MM-dd HH:mm:ss"; only the rows of `companies` when given.
    // Returns the number of rows written.
    static qint64 write(Database &db, const QString &table,
                        const std::optional<QList<int>> &companies, QIODevice &out);
};

} // namespace appserver
