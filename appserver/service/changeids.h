#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

namespace appserver {

class Database;
class SqlFailure;

// The identifiers of the changes stored lately (table app_change): a change
// whose answer was lost comes again with the same identifier, and is
// answered as the first time instead of being stored twice. The identifier
// is written by the change's own statement where the database can (a WITH
// that writes), else in the change's transaction, so it exists exactly when
// the change was stored; a refused change leaves none, and its repeat is
// judged afresh. Identifiers are forgotten after a day.
class VANDRA_EXPORT ChangeIds final
{
public:
    static constexpr std::chrono::seconds kKeptFor = std::chrono::hours(24);

    explicit ChangeIds(Database &db);

    // A condition for a write's WHERE that holds while the identifier (its
    // one bound value) is not recorded: a repeat whose first store is done
    // writes nothing, and so fails at nothing.
    static QString notRecordedSql();

    // The record of one identifier, written in the change's own statement.
    struct Record
    {
        QString id;
        QString account;
        qint64 created = 0;

        // The part of a WITH over the write's rows `w` that records the
        // identifier when the write wrote a row, with `answerSql` (an
        // expression over w, or a bound value) as its answer. Its values
        // are binds(), then those of `answerSql`.
        QString sql(const QString &answerSql) const;
        QVariantList binds() const;
    };
    // The answer that `Record::sql` records for a stored row: its text as
    // the database writes it (Dialect::rowJsonSql over w).
    static QString rowAnswerSql(const QString &rowJsonSql);
    // The answer recorded for a change that leaves no row (a delete), and
    // for a change stored in a transaction: the packet itself.
    static QString packetAnswer(const platform::remote::DataPacket &packet);

    // What stores the change, and what names a refusal.
    struct Work
    {
        // Stores the change inside a transaction opened for it, giving the
        // row as stored.
        std::function<platform::remote::DataPacket()> store;
        // Names a refusal of the database, or a row not found, once the
        // change is undone (it throws the RemoteError that says what was
        // wrong, or returns to let the refusal stand).
        std::function<void(const SqlFailure *failure)> explain;
        // Where set: stores the change and `record` in one statement that
        // commits by itself, instead of store() in a transaction. Nothing
        // when it wrote nothing because the identifier was recorded.
        std::function<std::optional<platform::remote::DataPacket>(const Record &record)>
            storeRecorded;
        // The packet of a row recorded by rowAnswerSql() (its text).
        std::function<platform::remote::DataPacket(const QString &row)> answerOfRow;
    };

    // Stores the change and the record of `id` for `account` together. An
    // `id` stored before: the first answer comes back and the change is not
    // stored again, also when the repeat arrives while the first is being
    // stored (on this server or another), which it waits for on the
    // database.
    platform::remote::DataPacket once(const QString &id, const QString &account, const Work &work);

    // Forgets the identifiers recorded more than `age` ago.
    void forgetOlderThan(std::chrono::seconds age);

private:
    struct Recorded
    {
        QString account;
        QString answer;
    };
    std::optional<Recorded> recorded(const QString &id);
    // The change stored with its record in a transaction; nothing when the
    // identifier was recorded meanwhile (and the change undone).
    std::optional<platform::remote::DataPacket>
    storeInTransaction(const QString &id, const QString &account, const Work &work);

    Database &m_db;
};

} // namespace appserver
