#pragma once

#include "platform/core/export.h"

#include "platform/core/exception.h"

#include <QString>

namespace platform::remote {

// What kind of failure an application-server answer reports. The wire carries
// the lower-case name (errorCodeName); a transport may map it to its own status
// codes, the user only ever sees the message.
enum class ErrorCode {
    BadRequest,   // "bad_request": the request is not a well-formed protocol object
    Unauthorized, // "unauthorized": wrong user or password, disabled account
    Session,      // "session": no session, unknown or expired token
    Forbidden,    // "forbidden": the account may not do this (company, program)
    NotFound,     // "not_found": unknown provider or method
    Refused,      // "refused": a statement that is not a single read-only SELECT
    Conflict,     // "conflict": the row was changed or deleted by another user
    Duplicate,    // "duplicate": a row with the same key exists
    Constraint,   // "constraint": a related row is missing or still referenced
    Invalid,      // "invalid": a value does not fit its column or argument
    Database,     // "database": the database failed
    Transport,    // "transport": the server could not be reached (client side only)
    Internal,     // "internal": anything else
};

VANDRA_EXPORT QString errorCodeName(ErrorCode code);
// Unknown names map to Internal, so a newer server never breaks an older client.
VANDRA_EXPORT ErrorCode errorCodeFromName(const QString &name);

// An error reported by the application server (or by the way to it). The
// message is Spanish and meant for the user as it stands.
class VANDRA_EXPORT RemoteError final : public platform::core::Exception
{
public:
    RemoteError(ErrorCode code, QString message) : core::Exception(std::move(message)), m_code(code)
    {
    }

    ErrorCode code() const noexcept { return m_code; }

private:
    ErrorCode m_code;
};

} // namespace platform::remote
