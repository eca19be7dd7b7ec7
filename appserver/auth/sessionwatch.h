#pragma once

#include "platform/core/export.h"

#include "appserver/db/databaseurl.h"

#include <QtGlobal>

namespace appserver {

// PostgreSQL: tells this process which sessions changed in the database,
// whoever changed them. Triggers on the session, account and account-company
// tables (Schema::grantClientReads) notify on commit; one thread per
// database and schema listens on a connection of its own and makes the
// session cache forget what changed. While that connection is not
// listening (not open yet, lost, or a database without the triggers)
// nothing is taken from memory: every request checks its session in the
// database, and once listening begins again everything remembered is
// forgotten.
namespace sessionwatch {

// Whether what was read from the database at the cache's epoch `epoch`
// may answer for a session now: the watch of `url` listens and began
// before that read. Starts the watch at the first call.
VANDRA_EXPORT bool trusts(const DatabaseUrl &url, quint64 epoch);

// Whether the watch of `url` listens (starting it at the first call).
VANDRA_EXPORT bool listens(const DatabaseUrl &url);

// The start of the application name of the watch's connection, which ends
// with the process id (unless the URL names the connections).
extern VANDRA_EXPORT const char *const kApplicationName;

} // namespace sessionwatch
} // namespace appserver
