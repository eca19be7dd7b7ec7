#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace appserver {

class Database;
class SqlFailure;

// The identifiers of the changes stored lately (table app_change): a change
// whose answer was lost comes again with the same identifier, and is
// answered as the first time instead of being stored twice. The identifier
// is written in the transaction of the change itself, so it exists exactly
// when the change was stored; a refused change leaves none, and its repeat
// is judged afresh. Identifiers are forgotten after a day.
class VANDRA_EXPORT ChangeIds final
{
public:
    static constexpr std::chrono::seconds kKeptFor = std::chrono::hours(24);

    explicit ChangeIds(Database &db);

    // What stores the change inside a transaction opened for it, giving the
    // row as stored; and what names a refusal of the database, or a row not
    // found, once that transaction is undone (it throws the RemoteError that
    // says what was wrong, or returns to let the refusal stand).
    struct Work
    {
        std::function<platform::remote::DataPacket()> store;
        std::function<void(const SqlFailure *failure)> explain;
    };

    // Stores the change and the record of `id` for `account` in one
    // transaction. An `id` stored before: the first answer comes back and
    // the change is not stored again, also when the repeat arrives while
    // the first is being stored (on this server or another), which it waits
    // for on the database.
    platform::remote::DataPacket once(const QString &id, const QString &account, const Work &work);

    // Forgets the identifiers recorded more than `age` ago.
    void forgetOlderThan(std::chrono::seconds age);

private:
    // The answer recorded for `id`, if any; refused when it is another
    // account's.
    std::optional<platform::remote::DataPacket> firstAnswer(const QString &id,
                                                            const QString &account);

    Database &m_db;
};

} // namespace appserver
