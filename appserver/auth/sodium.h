#pragma once

namespace appserver {

// Initializes libsodium once per process; throws when it cannot.
void requireSodium();

} // namespace appserver
