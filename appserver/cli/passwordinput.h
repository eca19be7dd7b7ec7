#pragma once

#include <QString>

namespace appserver {

// A new password for an account, for the command line: typed twice at the
// terminal without echo when standard input is one, else the first line of
// standard input (for scripts: `printf '%s\n' "$CLAVE" | vandra-appserver
// user add ...`). Throws RemoteError (code Invalid) with a Spanish message
// when it is empty or the two do not match.
QString readNewPassword(const QString &account);

} // namespace appserver
