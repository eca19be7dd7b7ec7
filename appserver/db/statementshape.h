#pragma once

#include "platform/core/export.h"

#include <QString>

namespace appserver {

// The first word of a statement, upper-case, after blanks, comments and
// opening parentheses ("SELECT", "WITH", "INSERT", ...); empty when none.
VANDRA_EXPORT QString firstKeyword(const QString &sql);

// Refuses (RemoteError, code Refused) a statement that does not start with
// SELECT or WITH. The database's own checks decide the rest: one statement,
// nothing that writes, attaches or changes settings.
VANDRA_EXPORT void requireSelect(const QString &sql);

// The common start of every refusal of a client statement.
VANDRA_EXPORT QString refusal(const QString &why);

} // namespace appserver
