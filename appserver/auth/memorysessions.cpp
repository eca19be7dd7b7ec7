/*
 * Keeps sessions in a process-wide table, by database and then by token hash, with one mutex held
 * through every operation. Expired entries go when open() next runs for the same database; until
 * then find() still returns them, so the caller must compare the expiry itself.
 */
#include "appserver/auth/memorysessions.h"

#include <QHash>

#include <mutex>

namespace appserver::memorysessions {

namespace {

std::mutex &lock()
{
    static std::mutex mutex;
    return mutex;
}

// By database file, then by token hash.
QHash<QString, QHash<QString, Entry>> &sessions()
{
    // Call with lock() held, and keep no reference or iterator into the table after releasing it.
    static QHash<QString, QHash<QString, Entry>> all;
    return all;
}

} // namespace

void open(const QString &database, const QString &tokenHash, const Entry &entry, qint64 now)
{
    const std::lock_guard guard(lock());
    QHash<QString, Entry> &of = sessions()[database];
    of.removeIf([now](const QHash<QString, Entry>::iterator it) { return it->expires < now; });
    of.insert(tokenHash, entry);
}

std::optional<Entry> find(const QString &database, const QString &tokenHash)
{
    const std::lock_guard guard(lock());
    const auto of = sessions().constFind(database);
    if (of == sessions().cend())
        return std::nullopt;
    const auto it = of->constFind(tokenHash);
    if (it == of->cend())
        return std::nullopt;
    // Returned as a copy, which stays valid once the mutex is released.
    return *it;
}

void renew(const QString &database, const QString &tokenHash, qint64 expires)
{
    const std::lock_guard guard(lock());
    const auto of = sessions().find(database);
    if (of == sessions().end())
        return;
    const auto it = of->find(tokenHash);
    // A session closed meanwhile is not brought back.
    if (it != of->end())
        it->expires = expires;
}

void close(const QString &database, const QString &tokenHash)
{
    const std::lock_guard guard(lock());
    const auto of = sessions().find(database);
    if (of != sessions().end())
        of->remove(tokenHash);
}

} // namespace appserver::memorysessions
