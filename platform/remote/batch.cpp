/*
 * Writes and reads the JSON of a batch, which carries several calls of one session in a single
 * request. One side strips the session from each request with batchCall and encodes the lot under
 * one session; the other decodes it, and batchedRequest makes a full request of a call again.
 * Answers pair with calls by position alone, so their order must be kept.
 */
#include "platform/remote/batch.h"

#include "platform/remote/jsonreader_p.h"
#include "platform/remote/remoteerror.h"

#include <QJsonArray>

namespace platform::remote::protocol {

namespace {

const QString kRequest = QStringLiteral("request");
const QString kSession = QStringLiteral("session");
const QString kCalls = QStringLiteral("calls");
const QString kAnswers = QStringLiteral("answers");

} // namespace

QJsonObject encode(const BatchRequest &request)
{
    QJsonArray calls;
    for (const QJsonObject &call : request.calls)
        calls.append(call);
    return QJsonObject{{kRequest, QString(kBatch)}, {kSession, request.session}, {kCalls, calls}};
}

BatchRequest decodeBatchRequest(const QJsonObject &request)
{
    const JsonReader reader(QStringLiteral("Solicitud mal formada"));
    BatchRequest batch;
    // A missing session reads as an empty string and raises nothing here, unlike missing calls.
    batch.session = request.value(kSession).toString();
    for (const QJsonValue &call : reader.array(request.value(kCalls), kCalls))
        batch.calls.append(reader.object(call, QStringLiteral("una llamada del lote")));
    return batch;
}

QJsonObject batchCall(QJsonObject request)
{
    request.remove(kSession);
    return request;
}

QJsonObject batchedRequest(QJsonObject call, const QString &session)
{
    // insert replaces a session the call already carries, so the batch's own one wins.
    call.insert(kSession, session);
    return call;
}

QJsonObject encodeBatchAnswer(const QList<QJsonObject> &answers)
{
    QJsonArray list;
    for (const QJsonObject &answer : answers)
        list.append(answer);
    return QJsonObject{{kAnswers, list}};
}

QList<QJsonObject> decodeBatchAnswer(const QJsonObject &answer, qsizetype calls)
{
    const JsonReader reader(QStringLiteral("Respuesta mal formada"));
    QList<QJsonObject> answers;
    for (const QJsonValue &item : reader.array(answer.value(kAnswers), kAnswers))
        answers.append(reader.object(item, QStringLiteral("una respuesta del lote")));
    // Callers pick answers by the position of the call, so a list that is too short or too long
    // must not get through.
    if (answers.size() != calls) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("El servidor de aplicaciones devolvió %1 respuestas para "
                                         "un lote de %2 llamadas.")
                              .arg(answers.size())
                              .arg(calls));
    }
    return answers;
}

} // namespace platform::remote::protocol
