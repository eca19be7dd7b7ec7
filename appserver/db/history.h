#pragma once

#include "platform/core/export.h"

#include "appserver/db/catalog.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class QIODevice;
struct sqlite3;

namespace appserver {

class Database;
class Dialect;

// One stored change as the history keeps it: the row's table and key, the
// parameter row it belongs to (its company and key text), the kind of
// change, who and when (the row's own stamp), the client's change
// identifier, and the old and new value of every column it changed.
struct VANDRA_EXPORT HistoryEntry
{
    QString table;
    int company = 0;
    QString owner; // "company|year", the key of the parameter row
    QString kind;  // "insert", "update", "delete"
    QString account;
    QDateTime stamp;
    QString changeId; // empty without one
    QJsonObject key;
    QJsonArray columns; // {"name", "old", "new"} per changed column

    // The entry as it is stored and hashed: one JSON object.
    QString text() const;
};

// The history of the rows the module changes (NM_PARPU, NM_DPAPU): table
// app_history, one entry per stored change, written by the statement that
// stores the change; each entry's hash chains it to the one before, and
// app_history_head keeps the last, so that an entry changed or removed
// afterwards is found by verify().
class VANDRA_EXPORT History final
{
public:
    static inline const QString kTable = QStringLiteral("app_history");

    // Whether changes of `table` are recorded.
    static bool records(const TableDef &table);
    // The key text of the parameter row a row of `table` belongs to (its
    // own key, or the key it names through its foreign key), from the values
    // `valueOf` gives for its columns.
    static QString ownerKey(const TableDef &table,
                            const std::function<QVariant(const QString &)> &valueOf);

    // Around one write of a recorded table: the statement to run instead
    // and its values, so that the same statement stores the entry
    // (PostgreSQL: the write inside a WITH that also appends the entry;
    // SQLite: the table's trigger appends the entry this object hands it
    // while it lives, on this thread). With no entry, the write as it is.
    class Write final
    {
    public:
        Write(const Database &db, const HistoryEntry *entry);
        ~Write();
        Write(const Write &) = delete;
        Write &operator=(const Write &) = delete;

        // `alongside`: further parts of the same WITH over the write's rows
        // `w` (PostgreSQL only), whose values follow binds().
        QString sql(const QString &write, const QString &alongside = QString()) const;
        QVariantList binds(const QVariantList &writeBinds) const;

        // What the SQLite trigger stores (see the .cpp).
        const QVariantList &values() const { return m_values; }
        // The entry's hash as number `seq` after `previous`, worked out once.
        const QString &hash(const QString &previous, qint64 seq) const;

    private:
        bool m_inStatement = false; // the write appends the entry itself (a WITH)
        bool m_active = false;
        QVariantList m_values;
        QString m_text;
        const Write *m_previous = nullptr;
        mutable QString m_hashedAfter;
        mutable qint64 m_hashedSeq = -1;
        mutable QString m_hash;
    };

    // The statements that create the history's tables (the catalog's
    // app_history and app_history_head), their indexes, the head row and,
    // on SQLite, the triggers that append entries.
    static QStringList createSql(const Dialect &dialect);
    // The functions the SQLite triggers call, on one connection.
    static void registerSqliteFunctions(sqlite3 *handle);

    // The hash of entry `seq` with text `entry`, following `previous`:
    // lower-case hex SHA-256 of "previous\nseq\nentry" in UTF-8. The first
    // entry follows kFirstHash.
    static QString chainHash(const QString &previous, qint64 seq, const QString &entry);
    static inline const QString kFirstHash = QString(64, QLatin1Char('0'));

    struct Verification
    {
        qint64 entries = 0;
        QString lastHash;
        QStringList faults; // empty when the history is whole
    };
    // Walks the whole history in order, in pieces.
    static Verification verify(Database &db);

    struct ExportFilter
    {
        QDate from;
        QDate to; // inclusive
        std::optional<int> company;
    };
    // One CSV line per changed column of the entries the filter takes, oldest
    // first, with a header line; returns the number of entries written.
    static qint64 exportCsv(Database &db, const ExportFilter &filter, QIODevice &out);

    // Benchmarks measure the server with and without its history; the server
    // itself never turns it off.
    static void setWritten(bool written);
};

} // namespace appserver
