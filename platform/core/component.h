#pragma once

#include "platform/core/export.h"

namespace platform::core {

// What every component of a form or data module has besides its QObject side:
// an integer the program is free to use. Mixed into forms, data modules and
// controls next to their Qt base class.
class VANDRA_EXPORT Component
{
public:
    virtual ~Component() = default;

    int Tag = 0;
};

// Clears the reference before the object goes, so nothing reaches a half
// destroyed object through it and a second call frees nothing.
template <class T> void freeAndNil(T *&reference)
{
    T *object = reference;
    reference = nullptr;
    delete object;
}

} // namespace platform::core
