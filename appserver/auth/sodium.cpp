/*
 * Starts libsodium on the first call and keeps the result, so after a failed start every later
 * call throws too.
 */
#include "appserver/auth/sodium.h"

#include "platform/remote/remoteerror.h"

#include <sodium.h>

namespace appserver {

void requireSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw platform::remote::RemoteError(
            platform::remote::ErrorCode::Internal,
            QStringLiteral("No se pudo iniciar la biblioteca criptográfica del servidor."));
    }
}

} // namespace appserver
