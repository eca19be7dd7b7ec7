#pragma once

#include "platform/core/export.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Several calls of one session in one request (docs/protocol.md, "batch"):
// each call is the request it stands for without its session, the answers
// come back in the order of the calls, each an answer or an error answer
// of its own.
namespace platform::remote::protocol {

inline constexpr QLatin1StringView kBatch{"batch"};

struct VANDRA_EXPORT BatchRequest
{
    QString session;
    QList<QJsonObject> calls; // fetch, apply and call requests, without "session"
};

VANDRA_EXPORT QJsonObject encode(const BatchRequest &request);
// Throws RemoteError(BadRequest) when "calls" is missing or holds anything
// but objects; what each call holds is read when it runs.
VANDRA_EXPORT BatchRequest decodeBatchRequest(const QJsonObject &request);
// A request as a call of a batch: without its session.
VANDRA_EXPORT QJsonObject batchCall(QJsonObject request);
// A call of a batch as the request it stands for, in the batch's session.
VANDRA_EXPORT QJsonObject batchedRequest(QJsonObject call, const QString &session);

VANDRA_EXPORT QJsonObject encodeBatchAnswer(const QList<QJsonObject> &answers);
// One answer per call; throws RemoteError(Internal) when the server gave
// another number of them.
VANDRA_EXPORT QList<QJsonObject> decodeBatchAnswer(const QJsonObject &answer, qsizetype calls);

} // namespace platform::remote::protocol
