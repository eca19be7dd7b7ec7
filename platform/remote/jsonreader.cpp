/*
 * Checks members of a peer's JSON object one value at a time and returns them as Qt types; a
 * failed check ends in malformed(), which throws, so the code after it can rely on the kind.
 */
#include "platform/remote/jsonreader_p.h"

#include "platform/remote/remoteerror.h"

namespace platform::remote {

void JsonReader::malformed(const QString &detail) const
{
    throw RemoteError(ErrorCode::BadRequest, QStringLiteral("%1: %2.").arg(m_context, detail));
}

QString JsonReader::text(const QJsonObject &object, const QString &key, bool required) const
{
    const QJsonValue value = object.value(key);
    // Undefined means the member is absent. A member that is present as null is not undefined, so
    // it fails the string check below even when it is optional.
    if (value.isUndefined() && !required)
        return QString();
    if (!value.isString())
        malformed(QStringLiteral("falta el texto «%1»").arg(key));
    return value.toString();
}

QJsonObject JsonReader::object(const QJsonValue &value, const QString &what) const
{
    if (value.isUndefined())
        malformed(QStringLiteral("falta el objeto «%1»").arg(what));
    if (!value.isObject())
        malformed(QStringLiteral("«%1» debe ser un objeto").arg(what));
    return value.toObject();
}

QJsonArray JsonReader::array(const QJsonValue &value, const QString &what) const
{
    if (value.isUndefined())
        malformed(QStringLiteral("falta la lista «%1»").arg(what));
    if (!value.isArray())
        malformed(QStringLiteral("«%1» debe ser una lista").arg(what));
    return value.toArray();
}

} // namespace platform::remote
