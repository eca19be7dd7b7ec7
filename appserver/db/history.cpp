// The change history of the parameter rows: what one entry holds, how the
// statement that stores a change appends it, and how the chain of hashes
// is checked and the entries exported.
//
// Appending costs no statement of its own. On PostgreSQL the write runs
// inside a WITH that moves the head of the chain (app_history_head, one
// row: its update waits for a writer ahead, then sees that writer's head)
// and inserts the entry; on SQLite, which has one writer at a time, each
// recorded table has triggers that do the same, calling functions of the
// server's own connection for the entry under way, so a write from any
// other program is refused there ("no such function").
#include "appserver/db/history.h"

#include "appserver/db/csvfield.h"
#include "appserver/db/database.h"
#include "appserver/db/dialect.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QJsonDocument>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

const QString kHead = QStringLiteral("app_history_head");
// createSql() builds the SQLite triggers from this list, so a name added here gets its triggers
// only where those statements are run.
const QStringList kRecorded{QStringLiteral("NM_PARPU"), QStringLiteral("NM_DPAPU")};
// Also marks the end of reading: a piece with fewer entries is the last one.
constexpr int kPiece = 500; // entries read at a time

// Read once by each Write; relaxed order is enough because no other data depends on it.
std::atomic<bool> sWritten{true};

// The write under way on this thread whose entry the SQLite triggers store.
thread_local const History::Write *tWrite = nullptr;

// The order is shared. readPiece() reads these by position, and the eight names between seq and
// hash match m_values and the arguments 0 to 7 of vandra_history().
const QString kColumns = QStringLiteral(
    "seq, table_name, cod_empr, row_key, kind, account, stamp, change_id, entry, hash");

// Lets the dialect's own conversion handle the stamp, in readPiece() and for the limits in
// exportCsv().
ColumnDef stampColumn()
{
    return ColumnDef{QStringLiteral("stamp"), ColumnType::Timestamp, 0, true};
}

void resultValue(sqlite3_context *context, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_result_null(context);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_result_int64(context, value.toLongLong());
    } else {
        const QString text = value.toString();
        // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take its
        // own copy, since the text ends with this block.
        sqlite3_result_text16(context, text.utf16(), int(text.size()) * 2, SQLITE_TRANSIENT);
    }
}

// The WHEN condition of the triggers. Without an active Write on this thread it gives 0, and the
// row is stored without an entry.
void pendingFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, tWrite ? 1 : 0);
}

void valueFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const int at = sqlite3_value_int(argv[0]);
    // An error fails the statement, so no entry is stored with a value missing.
    if (!tWrite || at < 0 || at >= tWrite->values().size()) {
        sqlite3_result_error(context, "no change of the server under way", -1);
        return;
    }
    resultValue(context, tWrite->values().at(at));
}

// The trigger passes the hash of the head and the number of the new entry; the entry's own text
// comes from the Write under way.
void hashFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (!tWrite) {
        sqlite3_result_error(context, "no change of the server under way", -1);
        return;
    }
    const QString previous = QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    resultValue(context, tWrite->hash(previous, sqlite3_value_int64(argv[1])));
}

QString kindOf(const QString &kind)
{
    if (kind == QLatin1String("insert"))
        return QStringLiteral("alta");
    if (kind == QLatin1String("delete"))
        return QStringLiteral("baja");
    return QStringLiteral("modificación");
}

QString valueText(const QJsonValue &value)
{
    return platform::remote::wire::decodeVariant(value).toString();
}

QString keyText(const QJsonObject &key)
{
    // QJsonObject goes through its keys in sorted order, so the columns appear by name and not in
    // the order of the primary key.
    QStringList parts;
    for (auto it = key.begin(); it != key.end(); ++it)
        parts.append(it.key() + QLatin1Char('=') + valueText(it.value()));
    return parts.join(QStringLiteral(" "));
}

// One row of app_history. `text` is the JSON that the hash covers; the columns from `table` to
// `changeId` repeat parts of it, and columnsAgree() compares the two.
struct StoredEntry
{
    qint64 seq = 0;
    QString table;
    int company = 0;
    QString owner;
    QString kind;
    QString account;
    QDateTime stamp;
    QString changeId;
    QString text;
    QString hash;
};

// The entries after `after` (at most kPiece), oldest first.
QList<StoredEntry> readPiece(Database &db, qint64 after, const QString &condition,
                             const QVariantList &binds)
{
    // Goes on from the last number read instead of counting rows to skip. `condition` must begin
    // with " AND", and its values follow `after` in the bind list.
    QSqlQuery query = db.exec(QStringLiteral("SELECT %1 FROM app_history WHERE seq > ?%2 ORDER BY "
                                             "seq LIMIT %3")
                                  .arg(kColumns, condition)
                                  .arg(kPiece),
                              QVariantList{after} + binds, QStringLiteral("leer la historia"));
    QList<StoredEntry> entries;
    while (query.next()) {
        StoredEntry e;
        e.seq = query.value(0).toLongLong();
        e.table = query.value(1).toString();
        e.company = query.value(2).toInt();
        e.owner = query.value(3).toString();
        e.kind = query.value(4).toString();
        e.account = query.value(5).toString();
        e.stamp = db.dialect().fromDatabase(stampColumn(), query.value(6)).toDateTime();
        e.changeId = query.value(7).toString();
        e.text = query.value(8).toString();
        // Compared letter by letter with a computed hash, so padding must not remain.
        e.hash = query.value(9).toString().trimmed();
        entries.append(e);
    }
    // Closes the statement before the caller works through the piece, so it does not stay open
    // meanwhile.
    query.finish();
    return entries;
}

// Whether the columns of a stored entry say what its text says.
bool columnsAgree(const StoredEntry &e)
{
    // The hash covers the text alone, so a change made only to the other columns is found here. A
    // null change_id reads as an empty text and so agrees with the empty changeId in the JSON.
    // Text that is not JSON gives an empty object, whose values are then compared like any others.
    const QJsonObject o = QJsonDocument::fromJson(e.text.toUtf8()).object();
    return o.value(QLatin1String("table")).toString() == e.table &&
           o.value(QLatin1String("company")).toInt() == e.company &&
           o.value(QLatin1String("owner")).toString() == e.owner &&
           o.value(QLatin1String("kind")).toString() == e.kind &&
           o.value(QLatin1String("account")).toString() == e.account &&
           QDateTime::fromString(o.value(QLatin1String("stamp")).toString(), Qt::ISODateWithMs) ==
               e.stamp &&
           o.value(QLatin1String("changeId")).toString() == e.changeId;
}

} // namespace

QString HistoryEntry::text() const
{
    // QJsonObject sorts its keys, so the order of these calls does not affect the text. The names
    // are read back by columnsAgree() and exportCsv(); renaming one would make entries already
    // stored disagree with their columns.
    QJsonObject o;
    o.insert(QStringLiteral("table"), table);
    o.insert(QStringLiteral("company"), company);
    o.insert(QStringLiteral("owner"), owner);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("account"), account);
    o.insert(QStringLiteral("stamp"), stamp.toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("changeId"), changeId);
    o.insert(QStringLiteral("key"), key);
    o.insert(QStringLiteral("columns"), columns);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool History::records(const TableDef &table)
{
    return kRecorded.contains(table.name, Qt::CaseInsensitive);
}

QString History::ownerKey(const TableDef &table,
                          const std::function<QVariant(const QString &)> &valueOf)
{
    QStringList columns = table.primaryKey;
    for (const ForeignKey &fk : table.foreignKeys) {
        // A table the catalog does not know gives null and is passed over.
        if (const TableDef *parent = Catalog::table(fk.table); parent && records(*parent)) {
            columns = fk.columns;
            break;
        }
    }
    QStringList parts;
    for (const QString &column : columns)
        parts.append(valueOf(column).toString());
    return parts.join(QLatin1Char('|'));
}

History::Write::Write(const Database &db, const HistoryEntry *entry)
    : m_inStatement(db.dialect().writesInWith()),
      m_active(entry && sWritten.load(std::memory_order_relaxed))
{
    // Settled once at construction, so sql() and binds() agree with each other even if
    // setWritten() is called between them.
    if (!m_active)
        return;
    // Text and values are taken now; the entry itself is not kept and may end before the Write
    // does.
    m_text = entry->text();
    m_values = {entry->table,
                entry->company,
                entry->owner,
                entry->kind,
                entry->account,
                Dialect::dateTimeText(entry->stamp),
                entry->changeId.isEmpty() ? QVariant() : QVariant(entry->changeId),
                m_text};
    // On SQLite the triggers find the entry through the thread's pointer, so this object must stay
    // alive, at the same address, until the statement has run. The earlier pointer is kept for a
    // Write inside another.
    if (!m_inStatement) {
        m_previous = tWrite;
        tWrite = this;
    }
}

History::Write::~Write()
{
    // The same condition as in the constructor, so only a Write that set the pointer puts the
    // earlier one back.
    if (m_active && !m_inStatement)
        tWrite = m_previous;
}

const QString &History::Write::hash(const QString &previous, qint64 seq) const
{
    // The trigger asks twice: for the entry and for the head.
    if (seq != m_hashedSeq || previous != m_hashedAfter) {
        // Number and previous hash together identify the result, as m_text does not change. A
        // statement that touches two rows fires the trigger for each, and the second row has a new
        // number, so it is computed afresh.
        m_hash = chainHash(previous, seq, m_text);
        m_hashedSeq = seq;
        m_hashedAfter = previous;
    }
    return m_hash;
}

// Wraps `write` so that storing and recording are one statement. Where the dialect has no writes
// inside WITH, `write` comes back unchanged and the triggers do the recording. Elsewhere `write`
// needs a RETURNING clause, because the outer SELECT gives back its rows from w. `alongside` holds
// further WITH members, separated by commas and without a leading one.
QString History::Write::sql(const QString &write, const QString &alongside) const
{
    const QString more = alongside.isEmpty() ? QString() : QStringLiteral(", ") + alongside;
    if (!m_inStatement)
        return write;
    // Nothing to record: the WITH is used only if there are members to run beside the write.
    if (!m_active)
        return more.isEmpty() ? write
                              : QStringLiteral("WITH w AS (%1)%2 SELECT * FROM w").arg(write, more);
    // The hash must be built exactly as chainHash() does: previous hash, line feed, new number,
    // line feed, text. SET expressions see the old row, so with the head at 7 the hash uses entry
    // 7's hash and the number 8. If the write returned no row, EXISTS leaves the head alone, h is
    // empty and no entry is inserted. The casts tell PostgreSQL the types of the placeholders.
    return QStringLiteral(
               "WITH w AS (%1), h AS (UPDATE app_history_head SET seq = seq + 1, hash = "
               "encode(sha256(convert_to(hash || chr(10) || (seq + 1)::text || chr(10) || "
               "CAST(? AS text), 'UTF8')), 'hex') WHERE id = 1 AND EXISTS (SELECT 1 FROM w) "
               "RETURNING seq, hash), i AS (INSERT INTO app_history (%2) SELECT h.seq, CAST(? AS "
               "VARCHAR), CAST(? AS SMALLINT), CAST(? AS VARCHAR), CAST(? AS VARCHAR), CAST(? "
               "AS VARCHAR), CAST(? AS TIMESTAMP), CAST(? AS VARCHAR), CAST(? AS VARCHAR), "
               "h.hash FROM h)%3 SELECT * FROM w")
        .arg(write, kColumns, more);
}

QVariantList History::Write::binds(const QVariantList &writeBinds) const
{
    if (!m_active || !m_inStatement)
        return writeBinds;
    // Follows the placeholders in sql(): those of the write, the text for the hash, then the eight
    // values, the last of which is the text again. A write with 3 placeholders thus binds 12
    // values. Any placeholders in `alongside` come after these.
    return writeBinds + QVariantList{m_text} + m_values;
}

QStringList History::createSql(const Dialect &dialect)
{
    QStringList statements;
    // Both names must be in the catalog, since the result is dereferenced without a test.
    for (const QString &table : {kTable, kHead})
        statements += dialect.createTableSql(*Catalog::table(table));
    // The chain starts from this row, so the first entry gets number 1 and is hashed after
    // kFirstHash. Without the row neither database has a head to move, and no entry would be
    // inserted.
    statements.append(
        QStringLiteral("INSERT INTO app_history_head (id, seq, hash) VALUES (1, 0, '%1')")
            .arg(kFirstHash));
    if (dialect.name() != QLatin1String("sqlite")) {
        statements.append(
            QStringLiteral("CREATE INDEX app_history_row ON app_history (cod_empr, row_key)"));
        return statements;
    }
    // No index on SQLite: each would be one more page every change writes
    // and syncs (a fifth of a post's time), while a row's history, read now
    // and then, is found by a scan of one office's changes.
    QStringList values;
    // Must equal the number of values in Write::m_values, in the same order.
    for (int i = 0; i < 8; ++i)
        values.append(QStringLiteral("vandra_history(%1)").arg(i));
    for (const QString &table : kRecorded) {
        for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
            // The INSERT must come before the UPDATE, because it reads the head as the last entry
            // left it. With the head at 7 the entry takes 8 and a hash over entry 7's; the UPDATE
            // then computes the same pair from the unmoved head and stores it. In the other order
            // the entry would take 9 and no longer match the head.
            statements.append(
                QStringLiteral(
                    "CREATE TRIGGER app_history_%1_%2 AFTER %3 ON %4 WHEN "
                    "vandra_history_pending() BEGIN INSERT INTO app_history (%5) SELECT seq + 1, "
                    "%6, vandra_history_hash(hash, seq + 1) FROM app_history_head WHERE id = 1; "
                    "UPDATE app_history_head SET hash = vandra_history_hash(hash, seq + 1), seq = "
                    "seq + 1 WHERE id = 1; END")
                    .arg(table.toLower(), QString::fromLatin1(event).toLower(),
                         QString::fromLatin1(event), table, kColumns,
                         values.join(QStringLiteral(", "))));
        }
    }
    return statements;
}

// Functions belong to one connection, so each connection that writes to the recorded tables must
// be registered. A null handle is ignored.
void History::registerSqliteFunctions(sqlite3 *handle)
{
    if (!handle)
        return;
    // SQLITE_INNOCUOUS allows the use in triggers even where the schema is not trusted.
    // SQLITE_DETERMINISTIC is left out because the answers depend on the write under way.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function(handle, "vandra_history_pending", 0, flags, nullptr, pendingFunction,
                            nullptr, nullptr);
    sqlite3_create_function(handle, "vandra_history", 1, flags, nullptr, valueFunction, nullptr,
                            nullptr);
    sqlite3_create_function(handle, "vandra_history_hash", 2, flags, nullptr, hashFunction, nullptr,
                            nullptr);
}

QString History::chainHash(const QString &previous, qint64 seq, const QString &entry)
{
    // Must stay equal, byte for byte, to the expression in Write::sql(), which lets PostgreSQL
    // compute the hash itself. Both hash UTF-8 and give lower-case hexadecimal. Since the previous
    // hash is part of the message, each entry is tied to the one before it.
    const QString message =
        previous + QLatin1Char('\n') + QString::number(seq) + QLatin1Char('\n') + entry;
    return QString::fromLatin1(
        QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Walks the chain from kFirstHash to the head and collects what does not fit as messages instead
// of stopping at the first. `last` and `previous` carry the number and hash of the entry just read
// from one piece to the next.
History::Verification History::verify(Database &db)
{
    Verification result;
    QSqlQuery head = db.exec(QStringLiteral("SELECT seq, hash FROM app_history_head WHERE id = 1"),
                             {}, QStringLiteral("leer la cabeza de la historia"));
    if (!head.next()) {
        // Without a head there is no end to check against, so no entry is read.
        result.faults.append(QStringLiteral("Falta la cabeza de la historia (app_history_head)."));
        return result;
    }
    const qint64 headSeq = head.value(0).toLongLong();
    const QString headHash = head.value(1).toString().trimmed();
    head.finish();

    // Entries appended while this runs come after the head read above.
    QString previous = kFirstHash;
    qint64 last = 0;
    for (;;) {
        const QList<StoredEntry> piece =
            readPiece(db, last, QStringLiteral(" AND seq <= ?"), {headSeq});
        for (const StoredEntry &e : piece) {
            // With last at 4 and the next entry at 7, entries 5 and 6 are reported missing. The
            // entry after a gap gets no hash check, because the hash before it is not there to
            // compute from.
            if (e.seq != last + 1) {
                result.faults.append(e.seq == last + 2
                                         ? QStringLiteral("Falta la entrada %1.").arg(last + 1)
                                         : QStringLiteral("Faltan las entradas %1 a %2.")
                                               .arg(last + 1)
                                               .arg(e.seq - 1));
            } else if (chainHash(previous, e.seq, e.text) != e.hash) {
                result.faults.append(QStringLiteral("La entrada %1 fue alterada: su huella no "
                                                    "corresponde a su contenido ni a la entrada "
                                                    "anterior.")
                                         .arg(e.seq));
            } else if (!columnsAgree(e)) {
                result.faults.append(QStringLiteral("La entrada %1 fue alterada: sus columnas no "
                                                    "dicen lo que dice su contenido.")
                                         .arg(e.seq));
            }
            // Each fault is told once: the next entry is checked against
            // this one as it stands.
            previous = e.hash;
            last = e.seq;
            ++result.entries;
        }
        if (piece.size() < kPiece)
            break;
    }
    // Entries missing at the end leave no gap inside the chain; only the head's number shows them.
    // With the last entry read at 8 and the head at 10, 9 and 10 are reported. The head's hash is
    // compared only when the numbers meet. For an empty history both are 0, and the hash is
    // expected to be kFirstHash.
    if (last < headSeq) {
        result.faults.append(last + 1 == headSeq
                                 ? QStringLiteral("Falta la entrada %1, la última.").arg(headSeq)
                                 : QStringLiteral("Faltan las últimas entradas, %1 a %2.")
                                       .arg(last + 1)
                                       .arg(headSeq));
    } else if (previous != headHash) {
        result.faults.append(QStringLiteral("La cabeza de la historia no corresponde a la última "
                                            "entrada (%1).")
                                 .arg(last));
    }
    // Nothing writes an entry without moving the head in the same
    // transaction, so one past the head was put there by other means.
    QSqlQuery beyond = db.exec(QStringLiteral("SELECT min(seq) FROM app_history WHERE seq > "
                                              "(SELECT seq FROM app_history_head WHERE id = 1)"),
                               {}, QStringLiteral("leer la historia"));
    // min() over no rows still returns one row, holding null, so the value has to be tested as
    // well.
    if (beyond.next() && !beyond.value(0).isNull()) {
        result.faults.append(QStringLiteral("Hay entradas después de la última de la cadena, "
                                            "desde la %1.")
                                 .arg(beyond.value(0).toLongLong()));
    }
    beyond.finish();
    // The stored hash of the last entry read, or kFirstHash when there was none.
    result.lastHash = previous;
    return result;
}

qint64 History::exportCsv(Database &db, const ExportFilter &filter, QIODevice &out)
{
    QString condition = QStringLiteral(" AND stamp >= ? AND stamp < ?");
    const ColumnDef stamp = stampColumn();
    // Both days are included: the upper limit is midnight after `to`. A filter from 1 to 31
    // January binds 1 January and 1 February at 00:00, so a change at 23:59:59.999 on the 31st is
    // still inside. The order of the values must follow the placeholders in `condition`.
    QVariantList binds{
        db.dialect().toDatabase(stamp, QDateTime(filter.from, QTime(0, 0))),
        db.dialect().toDatabase(stamp, QDateTime(filter.to.addDays(1), QTime(0, 0)))};
    if (filter.company) {
        condition += QStringLiteral(" AND cod_empr = ?");
        binds.append(*filter.company);
    }
    const auto write = [&out](const QStringList &fields) { writeCsvLine(out, fields); };
    write({QStringLiteral("entrada"), QStringLiteral("fecha"), QStringLiteral("usuario"),
           QStringLiteral("empresa"), QStringLiteral("tabla"), QStringLiteral("registro"),
           QStringLiteral("llave"), QStringLiteral("operacion"), QStringLiteral("campo"),
           QStringLiteral("anterior"), QStringLiteral("nuevo"), QStringLiteral("identificador"),
           QStringLiteral("huella")});
    qint64 written = 0;
    qint64 last = 0;
    for (;;) {
        const QList<StoredEntry> piece = readPiece(db, last, condition, binds);
        for (const StoredEntry &e : piece) {
            const QJsonObject o = QJsonDocument::fromJson(e.text.toUtf8()).object();
            // Eight fields here, three for the column and two in `tail` make the thirteen of the
            // heading line; a field added to one must be added to the other.
            const QStringList common{
                QString::number(e.seq),
                e.stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                csvField(e.account, false),
                QString::number(e.company),
                e.table,
                csvField(e.owner, false),
                csvField(keyText(o.value(QLatin1String("key")).toObject()), false),
                kindOf(e.kind)};
            const QStringList tail{csvField(e.changeId, false), e.hash};
            const QJsonArray columns = o.value(QLatin1String("columns")).toArray();
            // An entry without columns still gets one line, with the three column fields empty, so
            // that it does not vanish from the export.
            if (columns.isEmpty())
                write(common + QStringList{QString(), QString(), QString()} + tail);
            for (const QJsonValue &c : columns) {
                const QJsonObject column = c.toObject();
                const QJsonValue before = column.value(QLatin1String("old"));
                const QJsonValue after = column.value(QLatin1String("new"));
                // One line for each column, repeating the entry's own fields, so a line can be
                // read or sorted by itself.
                write(common +
                      QStringList{column.value(QLatin1String("name")).toString(),
                                  csvField(valueText(before), before.isDouble()),
                                  csvField(valueText(after), after.isDouble())} +
                      tail);
            }
            last = e.seq;
            // Counts entries, not lines: an entry with three columns writes three lines and adds
            // 1.
            ++written;
        }
        if (piece.size() < kPiece)
            break;
    }
    return written;
}

void History::setWritten(bool written)
{
    // Applies to the whole process, and to each Write constructed from now on; one that already
    // exists keeps what it read.
    sWritten.store(written, std::memory_order_relaxed);
}

} // namespace appserver
