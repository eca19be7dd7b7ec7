#pragma once

#include <QJsonParseError>
#include <QString>

namespace platform::core {

// What is wrong with a JSON text, in Spanish (Qt's own texts are English).
QString jsonErrorText(QJsonParseError::ParseError error);

} // namespace platform::core
