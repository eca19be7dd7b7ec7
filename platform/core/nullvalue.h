#pragma once

#include <QVariant>

namespace platform::core {

// A value that holds nothing: never set (an invalid QVariant) or null. Field
// values, parameters and wire values all treat both as empty.
inline bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace platform::core
