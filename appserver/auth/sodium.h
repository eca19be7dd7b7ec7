#pragma once

#include "platform/core/export.h"

namespace appserver {

// Initializes libsodium once per process; throws when it cannot.
VANDRA_EXPORT void requireSodium();

} // namespace appserver
