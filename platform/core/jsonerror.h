#pragma once

#include "platform/core/export.h"

#include <QJsonParseError>
#include <QString>

namespace platform::core {

// What is wrong with a JSON text, in Spanish (Qt's own texts are English).
VANDRA_EXPORT QString jsonErrorText(QJsonParseError::ParseError error);

} // namespace platform::core
