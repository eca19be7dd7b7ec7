#pragma once

#include "platform/core/export.h"

#include <QString>

#include <optional>

namespace appserver {

// The sessions of read-only databases, which cannot hold them: kept in this
// process for every connection to the same file, so only a server inside the
// client ("local") can serve them. Tokens are kept by hash, as in the
// database. Thread-safe.
namespace memorysessions {

struct VANDRA_EXPORT Entry
{
    QString account;
    qint64 expires = 0;
};

// Adds a session, dropping those of the database that expired before `now`.
VANDRA_EXPORT void open(const QString &database, const QString &tokenHash, const Entry &entry,
                        qint64 now);
VANDRA_EXPORT std::optional<Entry> find(const QString &database, const QString &tokenHash);
VANDRA_EXPORT void renew(const QString &database, const QString &tokenHash, qint64 expires);
VANDRA_EXPORT void close(const QString &database, const QString &tokenHash);

} // namespace memorysessions
} // namespace appserver
