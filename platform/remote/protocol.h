#pragma once

#include "platform/core/export.h"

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
struct VANDRA_EXPORT ServerIdentity
{
    QString guid;
    QString name;
};

struct VANDRA_EXPORT AccountInfo
{
    QString code; // at most 8 characters, as stamped into ACT_USUA
    QString name;
    QString type;
};

struct VANDRA_EXPORT CompanyRef
{
    int code = 0;
    QString name;
};

// What a successful login yields (besides the token, which the client keeps).
struct VANDRA_EXPORT SessionInfo
{
    ServerIdentity server;
    AccountInfo account;
    QList<CompanyRef> companies; // the companies the account may use, by code
    int protocol = kProtocolVersion;
};

// One positional argument of a method call. An argument passed by reference
// receives the server's value after the call; one passed by value does not
// travel back.
struct VANDRA_EXPORT CallArgument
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

struct VANDRA_EXPORT LoginRequest
{
    QString database; // alias of the database to use
    QString user;
    QString password;
};

struct VANDRA_EXPORT LoginAnswer
{
    QString token;
    SessionInfo session;
};

struct VANDRA_EXPORT FetchRequest
{
    QString session;
    QString provider;
    QString commandText; // empty: the provider's own or default statement
    ParamList params;
    // Inside the process only, never on the wire: the caller takes the rows
    // column by column (RowForm::Columns) from a transport that can give them.
    RowForm form = RowForm::Rows;
};

struct VANDRA_EXPORT ApplyRequest
{
    QString session;
    QString provider;
    QString mainTable; // the table the client expects the provider to write
    bool auditFields = false;
    RowChange change;
    // The change's own identifier (a UUID text, member "changeId"): the
    // server stores the change once under it and answers a repeat with its
    // first answer. Empty: none (an older client); the change is stored as
    // often as it comes.
    QString changeId;
};

struct VANDRA_EXPORT CallRequest
{
    QString session;
    QString method;
    QVariantList args;
    QList<int> byReference; // indexes into args, ascending
};

struct VANDRA_EXPORT CallAnswer
{
    QVariantList args; // same length as the request's; null where passed by value
    QVariant result;
};

VANDRA_EXPORT QJsonObject encode(const LoginRequest &request);
VANDRA_EXPORT QJsonObject encode(const LoginAnswer &answer);
VANDRA_EXPORT QJsonObject encode(const FetchRequest &request);
VANDRA_EXPORT QJsonObject encode(const ApplyRequest &request);
VANDRA_EXPORT QJsonObject encode(const CallRequest &request);
VANDRA_EXPORT QJsonObject encode(const CallAnswer &answer);
VANDRA_EXPORT QJsonObject encodeLogout(const QString &session);
VANDRA_EXPORT QJsonObject encodeFetchAnswer(const DataPacket &packet);
VANDRA_EXPORT QJsonObject encodeApplyAnswer(const DataPacket &storedRow);
// Either answer as the compact JSON text of the object above.
VANDRA_EXPORT QByteArray encodePacketAnswerText(const DataPacket &packet);

// Decoders throw RemoteError(BadRequest) with a Spanish message when a member
// is missing or of the wrong kind.
VANDRA_EXPORT QString requestName(const QJsonObject &request);
// The token of a fetch, apply or call; none or an empty one is a
// RemoteError(Session).
VANDRA_EXPORT QString sessionToken(const QJsonObject &request);
// The token of a logout, empty when there is none.
VANDRA_EXPORT QString logoutToken(const QJsonObject &request);
VANDRA_EXPORT LoginRequest decodeLoginRequest(const QJsonObject &request);
VANDRA_EXPORT LoginAnswer decodeLoginAnswer(const QJsonObject &answer);
VANDRA_EXPORT FetchRequest decodeFetchRequest(const QJsonObject &request);
VANDRA_EXPORT ApplyRequest decodeApplyRequest(const QJsonObject &request);
VANDRA_EXPORT CallRequest decodeCallRequest(const QJsonObject &request);
VANDRA_EXPORT CallAnswer decodeCallAnswer(const QJsonObject &answer);
// A new random change identifier, as ApplyRequest::changeId carries it.
VANDRA_EXPORT QString newChangeId();
VANDRA_EXPORT DataPacket decodeFetchAnswer(const QJsonObject &answer);
VANDRA_EXPORT DataPacket decodeApplyAnswer(const QJsonObject &answer);

VANDRA_EXPORT QJsonObject errorAnswer(ErrorCode code, const QString &message);
VANDRA_EXPORT bool isError(const QJsonObject &answer);
// Throws the RemoteError an error answer carries; does nothing otherwise.
VANDRA_EXPORT void throwIfError(const QJsonObject &answer);

} // namespace protocol
} // namespace platform::remote
