#pragma once

#include <QList>
#include <QString>

#include <optional>

class QSettings;
struct HostOptions;

// The texts a host passes to the module's load.
struct SignOn
{
    QString protocol;
    QString alias;
    QString server;
    QString user;
    QString password;
    QString company;
    QString params;
    QString versionDate; // client version and date joined by a semicolon
};

// The sign-on texts a user states, in the order the sign-on dialog shows them.
enum class SignOnField { Protocol, Server, Alias, User, Password, Company };

struct SignOnProblem
{
    SignOnField field;
    QString message; // Spanish, for the user
};

// The protocols a host can sign on with; "local" needs no server.
const QStringList &signOnProtocols();

// The company code of a company text: a decimal integer with an optional sign
// that fits 16 bits; nullopt for anything else.
std::optional<qint16> companyCode(const QString &company);

// What keeps these texts from signing on, one problem per field at most, in
// field order: a protocol of signOnProtocols(), the SQLite file for "local",
// the server for "http" and "https", a user and a company code are required.
// The password is not checked: its sources are the caller's business.
QList<SignOnProblem> signOnProblems(const SignOn &signOn);

// The sign-on texts of the command line; "local" when it names no protocol.
// Leaves the password empty.
SignOn signOnFromOptions(const HostOptions &options);

// What the sign-on dialog starts with: each text the command line gives,
// else the remembered one; "local" when neither names a protocol.
SignOn prefilledSignOn(const HostOptions &options, const SignOn &remembered);

// The texts of the last accepted sign-on (empty ones when there was none),
// and their storing. The password is neither read nor written.
SignOn rememberedSignOn(const QSettings &settings);
void rememberSignOn(QSettings &settings, const SignOn &signOn);
