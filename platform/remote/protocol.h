#pragma once

#include "platform/remote/packet.h"
#include "platform/remote/remoteerror.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

// The application-server protocol: every request is one JSON object with a
// "request" name, every answer one JSON object, an error answer
// {"error": {"code": ..., "message": ...}}. docs/protocol.md describes the
// objects field by field; these types and functions are the only code that
// builds or reads them, on the client and on the server.
namespace platform::remote {

// Raised for every change of the objects below that an older peer could not
// read; both sides state it (the server in the login answer).
inline constexpr int kProtocolVersion = 2;

// Who the server says it is; a connection compares it with the server it names.
struct ServerIdentity
{
    QString guid;
    QString name;
};

struct AccountInfo
{
    QString code; // at most 8 characters, as stamped into ACT_USUA
    QString name;
    QString type;
};

struct CompanyRef
{
    int code = 0;
    QString name;
};

// What a successful login yields (besides the token, which the client keeps).
struct SessionInfo
{
    ServerIdentity server;
    AccountInfo account;
    QList<CompanyRef> companies; // the companies the account may use, by code
    int protocol = kProtocolVersion;
};

// One positional argument of a method call. An argument passed by reference
// receives the server's value after the call; one passed by value does not
// travel back.
struct CallArgument
{
    QVariant value;
    bool byReference = false;
};

namespace protocol {

// Request names ("request" member).
inline constexpr QLatin1StringView kLogin{"login"};
inline constexpr QLatin1StringView kFetch{"fetch"};
inline constexpr QLatin1StringView kApply{"apply"};
inline constexpr QLatin1StringView kCall{"call"};
inline constexpr QLatin1StringView kLogout{"logout"};

struct LoginRequest
{
    QString database; // alias of the database to use
    QString user;
    QString password;
};

struct LoginAnswer
{
    QString token;
    SessionInfo session;
};

struct FetchRequest
{
    QString session;
    QString provider;
    QString commandText; // empty: the provider's own or default statement
    ParamList params;
};

struct ApplyRequest
{
    QString session;
    QString provider;
    QString mainTable; // the table the client expects the provider to write
    bool auditFields = false;
    RowChange change;
};

struct CallRequest
{
    QString session;
    QString method;
    QVariantList args;
    QList<int> byReference; // indexes into args, ascending
};

struct CallAnswer
{
    QVariantList args; // same length as the request's; null where passed by value
    QVariant result;
};

QJsonObject encode(const LoginRequest &request);
QJsonObject encode(const LoginAnswer &answer);
QJsonObject encode(const FetchRequest &request);
QJsonObject encode(const ApplyRequest &request);
QJsonObject encode(const CallRequest &request);
QJsonObject encode(const CallAnswer &answer);
QJsonObject encodeLogout(const QString &session);
QJsonObject encodeFetchAnswer(const DataPacket &packet);
QJsonObject encodeApplyAnswer(const DataPacket &storedRow);
// Either answer as the compact JSON text of the object above.
QByteArray encodePacketAnswerText(const DataPacket &packet);

// Decoders throw RemoteError(BadRequest) with a Spanish message when a member
// is missing or of the wrong kind.
QString requestName(const QJsonObject &request);
QString sessionToken(const QJsonObject &request);
LoginRequest decodeLoginRequest(const QJsonObject &request);
LoginAnswer decodeLoginAnswer(const QJsonObject &answer);
FetchRequest decodeFetchRequest(const QJsonObject &request);
ApplyRequest decodeApplyRequest(const QJsonObject &request);
CallRequest decodeCallRequest(const QJsonObject &request);
CallAnswer decodeCallAnswer(const QJsonObject &answer);
DataPacket decodeFetchAnswer(const QJsonObject &answer);
DataPacket decodeApplyAnswer(const QJsonObject &answer);

QJsonObject errorAnswer(ErrorCode code, const QString &message);
bool isError(const QJsonObject &answer);
// Throws the RemoteError an error answer carries; does nothing otherwise.
void throwIfError(const QJsonObject &answer);

} // namespace protocol
} // namespace platform::remote
