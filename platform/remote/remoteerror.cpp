/*
 * Translates error codes to their wire names and back by searching one table in both directions,
 * so a name changed there changes for sending and reading alike.
 */
#include "platform/remote/remoteerror.h"

#include <array>
#include <utility>

namespace platform::remote {

namespace {

// A new ErrorCode needs a row here and a larger array size; without a row it is sent as "internal"
// and arrives as Internal.
constexpr std::array<std::pair<ErrorCode, const char *>, 13> kNames{{
    {ErrorCode::BadRequest, "bad_request"},
    {ErrorCode::Unauthorized, "unauthorized"},
    {ErrorCode::Session, "session"},
    {ErrorCode::Forbidden, "forbidden"},
    {ErrorCode::NotFound, "not_found"},
    {ErrorCode::Refused, "refused"},
    {ErrorCode::Conflict, "conflict"},
    {ErrorCode::Duplicate, "duplicate"},
    {ErrorCode::Constraint, "constraint"},
    {ErrorCode::Invalid, "invalid"},
    {ErrorCode::Database, "database"},
    {ErrorCode::Transport, "transport"},
    {ErrorCode::Internal, "internal"},
}};

} // namespace

QString errorCodeName(ErrorCode code)
{
    for (const auto &[c, name] : kNames) {
        if (c == code)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("internal");
}

ErrorCode errorCodeFromName(const QString &name)
{
    for (const auto &[c, n] : kNames) {
        // The match is exact and case-sensitive: "Session" is not found and gives Internal.
        if (name == QLatin1String(n))
            return c;
    }
    return ErrorCode::Internal;
}

} // namespace platform::remote
