/*
 * Builds, checks and stores the texts of a sign-on. They come from the command line, alone or laid
 * over the ones kept in QSettings, and signOnProblems then returns what is missing or malformed as
 * a list instead of throwing, so that a caller can show each message beside its field. Reading and
 * writing the settings share one set of keys, which has none for the password.
 */
#include "hostapp/signon.h"

#include "hostapp/hostoptions.h"
#include "platform/core/convert.h"
#include "platform/core/exception.h"

#include <QSettings>

#include <limits>

namespace {

constexpr char kProtocolKey[] = "SignOn/protocol";
constexpr char kServerKey[] = "SignOn/server";
constexpr char kAliasKey[] = "SignOn/alias";
constexpr char kUserKey[] = "SignOn/user";
constexpr char kCompanyKey[] = "SignOn/company";

bool blank(const QString &text)
{
    return platform::core::trimText(text).isEmpty();
}

QString given(const QString &option, const QString &remembered)
{
    // An option given as an empty text looks the same as one left out, so it cannot blank a
    // remembered value.
    return option.isEmpty() ? remembered : option;
}

} // namespace

const QStringList &signOnProtocols()
{
    static const QStringList protocols{QStringLiteral("local"), QStringLiteral("http"),
                                       QStringLiteral("https")};
    return protocols;
}

std::optional<qint16> companyCode(const QString &company)
{
    // Converted as a wider int first, so that the range check can see what does not fit: "40000"
    // converts and is then refused, while "abc" ends in the catch.
    int code = 0;
    try {
        code = platform::core::toInt32(company);
    } catch (const platform::core::EConvertError &) {
        return std::nullopt;
    }
    if (code < std::numeric_limits<qint16>::min() || code > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(code);
}

QList<SignOnProblem> signOnProblems(const SignOn &s)
{
    QList<SignOnProblem> problems;
    // An unknown protocol gets only its own message, since whether a server or a file is needed
    // depends on the protocol.
    if (!signOnProtocols().contains(s.protocol))
        problems.append(
            {SignOnField::Protocol, QStringLiteral("El protocolo debe ser local, http o https.")});
    else if (s.protocol != QLatin1String("local") && blank(s.server))
        problems.append({SignOnField::Server, QStringLiteral("Falta el servidor.")});
    if (s.protocol == QLatin1String("local") && blank(s.alias))
        problems.append(
            {SignOnField::Alias, QStringLiteral("Falta el archivo de la base de datos SQLite.")});
    if (blank(s.user))
        problems.append({SignOnField::User, QStringLiteral("Falta el usuario.")});
    // Blank and malformed exclude each other, which keeps the company to one problem.
    if (blank(s.company))
        problems.append({SignOnField::Company, QStringLiteral("Falta el código de la empresa.")});
    else if (!companyCode(s.company))
        problems.append(
            {SignOnField::Company,
             QStringLiteral("La empresa debe ser un código numérico entre -32768 y 32767.")});
    return problems;
}

SignOn signOnFromOptions(const HostOptions &o)
{
    SignOn s;
    s.protocol = given(o.protocol, QStringLiteral("local"));
    s.server = o.server;
    s.alias = o.alias;
    s.user = o.user;
    s.company = o.company;
    s.params = o.params;
    return s;
}

SignOn prefilledSignOn(const HostOptions &o, const SignOn &remembered)
{
    SignOn s;
    // A remembered protocol this host does not know (an edited settings file) is dropped.
    s.protocol = given(o.protocol, signOnProtocols().contains(remembered.protocol)
                                       ? remembered.protocol
                                       : QStringLiteral("local"));
    s.server = given(o.server, remembered.server);
    s.alias = given(o.alias, remembered.alias);
    s.user = given(o.user, remembered.user);
    s.company = given(o.company, remembered.company);
    // Launch parameters are not remembered, so they come from the command line alone.
    s.params = o.params;
    return s;
}

SignOn rememberedSignOn(const QSettings &settings)
{
    SignOn s;
    // A key that was never stored reads as an empty text.
    s.protocol = settings.value(kProtocolKey).toString();
    s.server = settings.value(kServerKey).toString();
    s.alias = settings.value(kAliasKey).toString();
    s.user = settings.value(kUserKey).toString();
    s.company = settings.value(kCompanyKey).toString();
    return s;
}

void rememberSignOn(QSettings &settings, const SignOn &s)
{
    settings.setValue(kProtocolKey, s.protocol);
    settings.setValue(kServerKey, s.server);
    settings.setValue(kAliasKey, s.alias);
    settings.setValue(kUserKey, s.user);
    settings.setValue(kCompanyKey, s.company);
    // Writes the texts out now instead of leaving it to a later automatic sync.
    settings.sync();
}
