/*
 * Converts the protocol's structs to JSON objects and back. An encoder writes the member names its
 * decoder reads, so the two have to change together. A receiver calls requestName() first and
 * picks the decoder by it, because the decoders do not check the "request" member themselves.
 * Fetch, apply and call take their token through sessionToken(), which insists on one, while
 * logout uses logoutToken(), which does not. On the answer side throwIfError() belongs before the
 * decoder, since the answer decoders do not look for "error". Values, parameters, changes and
 * packets are left to the wire functions.
 */
#include "platform/remote/protocol.h"

#include "platform/remote/jsonreader_p.h"
#include "platform/remote/wire.h"

#include <QJsonArray>

#include <algorithm>

namespace platform::remote::protocol {

namespace {

const QString kRequest = QStringLiteral("request");
const QString kSession = QStringLiteral("session");

// Shared by the request and the answer decoders. They count on malformed() not returning: the code
// after each such call uses the value as if the check had passed.
const JsonReader kReader(QStringLiteral("Solicitud mal formada"));

} // namespace

QJsonObject encode(const LoginRequest &request)
{
    return QJsonObject{{kRequest, QString(kLogin)},
                       {QStringLiteral("database"), request.database},
                       {QStringLiteral("user"), request.user},
                       {QStringLiteral("password"), request.password}};
}

QJsonObject encode(const LoginAnswer &answer)
{
    const SessionInfo &s = answer.session;
    QJsonArray companies;
    for (const CompanyRef &company : s.companies)
        companies.append(QJsonObject{{QStringLiteral("code"), company.code},
                                     {QStringLiteral("name"), company.name}});
    // The token travels under the same "session" key that the later requests use to send it back.
    return QJsonObject{
        {kSession, answer.token},
        {QStringLiteral("protocol"), s.protocol},
        {QStringLiteral("server"), QJsonObject{{QStringLiteral("guid"), s.server.guid},
                                               {QStringLiteral("name"), s.server.name}}},
        {QStringLiteral("account"), QJsonObject{{QStringLiteral("code"), s.account.code},
                                                {QStringLiteral("name"), s.account.name},
                                                {QStringLiteral("type"), s.account.type}}},
        {QStringLiteral("companies"), companies}};
}

// The form member is not written, so a request that has been through JSON comes out of
// decodeFetchRequest() with the default RowForm::Rows.
QJsonObject encode(const FetchRequest &request)
{
    return QJsonObject{{kRequest, QString(kFetch)},
                       {kSession, request.session},
                       {QStringLiteral("provider"), request.provider},
                       {QStringLiteral("commandText"), request.commandText},
                       {QStringLiteral("params"), wire::encodeParams(request.params)}};
}

QJsonObject encode(const ApplyRequest &request)
{
    return QJsonObject{{kRequest, QString(kApply)},
                       {kSession, request.session},
                       {QStringLiteral("provider"), request.provider},
                       {QStringLiteral("mainTable"), request.mainTable},
                       {QStringLiteral("auditFields"), request.auditFields},
                       {QStringLiteral("change"), wire::encodeChange(request.change)}};
}

QJsonObject encode(const CallRequest &request)
{
    QJsonArray args;
    for (const QVariant &arg : request.args)
        args.append(wire::encodeVariant(arg));
    // The by-reference marks travel as a list of positions beside the arguments, not inside them:
    // two arguments with the second by reference give "byRef": [1]. Both arrays are written even
    // when empty.
    QJsonArray byReference;
    for (int index : request.byReference)
        byReference.append(index);
    return QJsonObject{{kRequest, QString(kCall)},
                       {kSession, request.session},
                       {QStringLiteral("method"), request.method},
                       {QStringLiteral("args"), args},
                       {QStringLiteral("byRef"), byReference}};
}

QJsonObject encode(const CallAnswer &answer)
{
    QJsonArray args;
    for (const QVariant &arg : answer.args)
        args.append(wire::encodeVariant(arg));
    return QJsonObject{{QStringLiteral("args"), args},
                       {QStringLiteral("result"), wire::encodeVariant(answer.result)}};
}

QJsonObject encodeLogout(const QString &session)
{
    return QJsonObject{{kRequest, QString(kLogout)}, {kSession, session}};
}

QJsonObject encodeFetchAnswer(const DataPacket &packet)
{
    return QJsonObject{{QStringLiteral("packet"), wire::encodePacket(packet)}};
}

// A stored row travels in the same {"packet": ...} object as fetched rows, so a change to the
// fetch answer changes this one too; decodeApplyAnswer() mirrors that.
QJsonObject encodeApplyAnswer(const DataPacket &storedRow)
{
    return encodeFetchAnswer(storedRow);
}

QByteArray encodePacketAnswerText(const DataPacket &packet)
{
    // Wraps the finished packet text by hand, which saves building a QJsonObject for the whole
    // packet. The key has to stay the one encodeFetchAnswer() writes, or decodeFetchAnswer() will
    // not find the packet.
    QByteArray text = wire::encodePacketText(packet);
    text.prepend("{\"packet\":");
    text.append('}');
    return text;
}

QString requestName(const QJsonObject &request)
{
    return kReader.text(request, kRequest);
}

namespace {

// A token of another kind is a faulty request; none at all, a client that
// has to sign on (or, logging out, nothing to close).
QString tokenText(const QJsonObject &request)
{
    const QJsonValue value = request.value(kSession);
    // Absent and null both pass and end as an empty string below; {"session": 7} is malformed.
    // Without this check toString() would turn the 7 into an empty token, and it would look like a
    // missing session.
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        kReader.malformed(QStringLiteral("«session» debe ser un texto"));
    return value.toString();
}

} // namespace

// Adds the demand for a token to tokenText(): absent, null and empty all raise ErrorCode::Session,
// whereas a token of the wrong kind has already been reported as malformed.
QString sessionToken(const QJsonObject &request)
{
    const QString token = tokenText(request);
    if (token.isEmpty())
        throw RemoteError(ErrorCode::Session,
                          QStringLiteral("No hay una sesión abierta; inicie sesión de nuevo."));
    return token;
}

QString logoutToken(const QJsonObject &request)
{
    return tokenText(request);
}

LoginRequest decodeLoginRequest(const QJsonObject &request)
{
    LoginRequest login;
    login.database = kReader.text(request, QStringLiteral("database"));
    login.user = kReader.text(request, QStringLiteral("user"));
    login.password = kReader.text(request, QStringLiteral("password"));
    return login;
}

LoginAnswer decodeLoginAnswer(const QJsonObject &answer)
{
    LoginAnswer login;
    login.token = kReader.text(answer, kSession);
    SessionInfo &s = login.session;
    // An answer that states no protocol, or not as a whole number, reads as 0 and not as the
    // kProtocolVersion that SessionInfo starts with. No comparison is made here.
    s.protocol = answer.value(QStringLiteral("protocol")).toInt(0);
    const QJsonObject server =
        kReader.object(answer.value(QStringLiteral("server")), QStringLiteral("server"));
    s.server.guid = kReader.text(server, QStringLiteral("guid"));
    s.server.name = kReader.text(server, QStringLiteral("name"));
    const QJsonObject account =
        kReader.object(answer.value(QStringLiteral("account")), QStringLiteral("account"));
    s.account.code = kReader.text(account, QStringLiteral("code"));
    s.account.name = kReader.text(account, QStringLiteral("name"), false);
    s.account.type = kReader.text(account, QStringLiteral("type"), false);
    const QJsonArray companies =
        kReader.array(answer.value(QStringLiteral("companies")), QStringLiteral("companies"));
    for (const QJsonValue &item : companies) {
        // An item that is not an object becomes an empty one, so it fails the code check below
        // like a company without a code. A missing name is accepted and stays empty.
        const QJsonObject company = item.toObject();
        const QJsonValue code = company.value(QStringLiteral("code"));
        if (!code.isDouble())
            kReader.malformed(QStringLiteral("una empresa sin código"));
        s.companies.append(
            CompanyRef{code.toInt(), company.value(QStringLiteral("name")).toString()});
    }
    return login;
}

FetchRequest decodeFetchRequest(const QJsonObject &request)
{
    FetchRequest fetch;
    // Read before the other members, so a request without a token reports the missing session even
    // if its provider is missing as well.
    fetch.session = sessionToken(request);
    fetch.provider = kReader.text(request, QStringLiteral("provider"));
    fetch.commandText = kReader.text(request, QStringLiteral("commandText"), false);
    fetch.params = wire::decodeParams(request.value(QStringLiteral("params")));
    return fetch;
}

ApplyRequest decodeApplyRequest(const QJsonObject &request)
{
    ApplyRequest apply;
    apply.session = sessionToken(request);
    apply.provider = kReader.text(request, QStringLiteral("provider"));
    apply.mainTable = kReader.text(request, QStringLiteral("mainTable"), false);
    const QJsonValue audit = request.value(QStringLiteral("auditFields"));
    // Absent means false, for which toBool(false) below provides. An explicit null is neither
    // undefined nor a bool, so it is malformed.
    if (!audit.isUndefined() && !audit.isBool())
        kReader.malformed(QStringLiteral("«auditFields» debe ser verdadero o falso"));
    apply.auditFields = audit.toBool(false);
    apply.change = wire::decodeChange(request.value(QStringLiteral("change")));
    return apply;
}

CallRequest decodeCallRequest(const QJsonObject &request)
{
    CallRequest call;
    call.session = sessionToken(request);
    call.method = kReader.text(request, QStringLiteral("method"));
    const QJsonValue args = request.value(QStringLiteral("args"));
    // Absent arguments mean a call without any. They have to be decoded before "byRef", whose
    // range check uses the size of call.args.
    if (!args.isUndefined()) {
        for (const QJsonValue &arg : kReader.array(args, QStringLiteral("args")))
            call.args.append(wire::decodeVariant(arg));
    }
    const QJsonValue byReference = request.value(QStringLiteral("byRef"));
    if (!byReference.isUndefined()) {
        for (const QJsonValue &index : kReader.array(byReference, QStringLiteral("byRef"))) {
            const double d = index.toDouble(-1);
            // With three arguments 0, 1 and 2 pass, while 3, -1, 1.5 and "1" are malformed; with
            // no arguments every index is. The range tests stand before int(d) because converting
            // a double that does not fit an int is undefined behaviour.
            if (!index.isDouble() || d < 0 || d >= call.args.size() || d != int(d))
                kReader.malformed(QStringLiteral("«byRef» nombra un argumento que no existe"));
            // Repeats are dropped and the sort below restores the ascending order CallRequest
            // promises: [2, 0, 2] becomes [2, 0] and then [0, 2].
            if (!call.byReference.contains(int(d)))
                call.byReference.append(int(d));
        }
        std::sort(call.byReference.begin(), call.byReference.end());
    }
    return call;
}

CallAnswer decodeCallAnswer(const QJsonObject &answer)
{
    CallAnswer call;
    for (const QJsonValue &arg :
         kReader.array(answer.value(QStringLiteral("args")), QStringLiteral("args")))
        call.args.append(wire::decodeVariant(arg));
    call.result = wire::decodeVariant(answer.value(QStringLiteral("result")));
    return call;
}

DataPacket decodeFetchAnswer(const QJsonObject &answer)
{
    return wire::decodePacket(answer.value(QStringLiteral("packet")));
}

DataPacket decodeApplyAnswer(const QJsonObject &answer)
{
    return decodeFetchAnswer(answer);
}

QJsonObject errorAnswer(ErrorCode code, const QString &message)
{
    return QJsonObject{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), errorCodeName(code)},
                                              {QStringLiteral("message"), message}}}};
}

// Only the presence of the top-level member counts, whatever its value, so no successful answer
// may use the name "error".
bool isError(const QJsonObject &answer)
{
    return answer.contains(QStringLiteral("error"));
}

void throwIfError(const QJsonObject &answer)
{
    if (!isError(answer))
        return;
    // An "error" that is not an object still throws: it reads as an empty object, which gives an
    // empty code name and the substitute message below.
    const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
    QString message = error.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("El servidor de aplicaciones informó un error sin descripción.");
    throw RemoteError(errorCodeFromName(error.value(QStringLiteral("code")).toString()), message);
}

} // namespace platform::remote::protocol
