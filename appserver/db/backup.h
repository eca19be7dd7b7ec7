#pragma once

#include "platform/core/export.h"

#include <QString>

// A consistent copy of an SQLite database while it is being served.
namespace appserver {

class DatabaseUrl;

// Copies the SQLite database at `source` into the new file `target` with
// SQLite's online backup, in one read transaction, so the copy holds every
// change committed before it started and none after, while writers go on.
// The copy is written beside the target and renamed into place only when it
// is complete and passes an integrity check. Throws RemoteError with a
// Spanish message: target exists, PostgreSQL (use pg_dump), I/O errors.
VANDRA_EXPORT void backupDatabase(const DatabaseUrl &source, const QString &target);

} // namespace appserver
