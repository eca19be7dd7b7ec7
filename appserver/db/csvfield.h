#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QStringList>

class QIODevice;

namespace appserver {

// One field of a CSV file the server writes (history, parameter rows),
// quoted when it must be. A text a spreadsheet would run as a formula
// (it starts with =, +, -, @, a tab or a carriage return) gets a leading
// apostrophe, which spreadsheets show as plain text; a number (`number`)
// stays as it is, a negative one included.
VANDRA_EXPORT QString csvField(const QString &text, bool number);

// Writes one line of fields already made with csvField: "," between them,
// CRLF after, UTF-8. Throws RemoteError when the device takes less.
VANDRA_EXPORT void writeCsvLine(QIODevice &out, const QStringList &fields);

} // namespace appserver
