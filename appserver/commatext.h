#pragma once

#include <QStringList>

// Comma texts as the suite's string lists read and write them.
namespace appserver {

// Items are separated by commas; outside double quotes blanks and control
// characters also separate; a quoted item is taken whole, a doubled quote
// inside standing for one; nothing between two commas (or after a last
// comma) is an empty item.
QStringList splitCommaText(const QString &text);

// The inverse: items holding blanks, control characters, commas or quotes
// are quoted with inner quotes doubled; a single empty item is written as ""
// so that it still counts as one.
QString joinCommaText(const QStringList &items);

} // namespace appserver
