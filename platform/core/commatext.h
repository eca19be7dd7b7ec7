#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QStringList>

namespace platform::core {

// Comma texts, the one-line form of a string list that the application
// server and the module exchange (program codes in, program paths out).
//
// Items are separated by commas; outside double quotes, blanks and control
// characters (every character up to U+0020, NUL included) separate too. An
// item in double quotes is taken whole, separators and commas included, a
// doubled quote inside standing for one; an unclosed quote runs to the end.
// Nothing between two commas is an empty item, and so is nothing right
// after a comma that ends the text. Every text splits in one pass over its
// characters, whatever it holds.
VANDRA_EXPORT QStringList splitCommaText(const QString &text);

// The inverse: items holding separators, commas or quotes are quoted with
// inner quotes doubled; a single empty item is written as "" so that it
// still counts as one.
VANDRA_EXPORT QString joinCommaText(const QStringList &items);

} // namespace platform::core
