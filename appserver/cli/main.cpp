// vandra-appserver: the application server's command line.
//
//   vandra-appserver init (--db URL | FILE) [--demo] [--reader-role ROLE]
//       creates the schema or brings it to the latest version; --demo then
//       loads the demo data into the (empty) database. On PostgreSQL it also
//       lets the reader role read the business tables.
//   vandra-appserver serve --db URL [--listen ADDRESS:PORT]
//                          [--tls-cert FILE --tls-key FILE] [--alias NAME] ...
//       serves the protocol over HTTP(S) until SIGTERM or SIGINT; SIGHUP
//       reads the TLS certificate and key again.
//   vandra-appserver user list --db URL
//       shows the accounts, their state and the companies and programs
//       each may use.
//   vandra-appserver user add|passwd|disable|enable|grant|revoke CODE --db URL ...
//       manages the accounts and the companies (and programs) each may use;
//       passwords are read from the terminal or from standard input.
//   vandra-appserver import TABLE FILE --db URL
//       loads reference data from a CSV file, all lines or none.
//   vandra-appserver import NM_PARPU FILE [NM_DPAPU FILE] --account CODE --db URL
//   vandra-appserver export NM_PARPU FILE [NM_DPAPU FILE] --db URL
//       the parameter rows with their associated companies, out to CSV
//       files and in again, as changes of an account.
//   vandra-appserver backup FILE --db FILE
//       writes a consistent copy of a served SQLite database.
//   vandra-appserver history verify|export ... --db URL
//       checks the chain of the change history; writes a period of it as CSV.

#include "appserver/cli/command.h"
#include "appserver/db/databaseurl.h"

#include "appserver/log/serverlog.h"
#include "platform/core/commandline.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QScopeGuard>

#include <csignal>
#include <memory>

using namespace appserver::cli;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// A password in --db is in the process list, for every user of the machine
// to read, as long as the server runs.
bool passwordInUrl(const QString &text)
{
    if (!text.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive))
        return false;
    try {
        return !appserver::DatabaseUrl::parse(text).postgres().password.isEmpty();
    } catch (const RemoteError &) {
        return false; // said when the database is opened
    }
}

} // namespace

int main(int argc, char *argv[])
{
    platform::core::cacheLocalTimeZone();
    // A write past the size the process may write (ulimit -f) then fails
    // with an error, said in Spanish, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vandra-appserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Servidor de aplicaciones de Vandra."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión del programa."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("orden"),
        QStringLiteral("init, serve, user, import, export, backup o history"));
    const Options o;
    for (const QCommandLineOption *option : {&o.db,
                                             &o.demo,
                                             &o.readerRole,
                                             &o.listen,
                                             &o.tlsCert,
                                             &o.tlsKey,
                                             &o.alias,
                                             &o.workers,
                                             &o.connections,
                                             &o.connectionsPerAddress,
                                             &o.maxRows,
                                             &o.maxAnswer,
                                             &o.statementsPerAccount,
                                             &o.maxBody,
                                             &o.requestTimeout,
                                             &o.statementTimeout,
                                             &o.name,
                                             &o.type,
                                             &o.program,
                                             &o.update})
        parser.addOption(*option);
    for (const QCommandLineOption *option : {&o.from, &o.to, &o.company, &o.account})
        parser.addOption(*option);
    // Qt's process() would answer in English.
    if (!parser.parse(QCoreApplication::arguments())) {
        err() << platform::core::commandline::errorText(parser) << '\n';
        return 2;
    }
    if (parser.isSet(help)) {
        out() << platform::core::commandline::helpText(parser, QStringLiteral("vandra-appserver"),
                                                       kUsage);
        return 0;
    }
    if (parser.isSet(version)) {
        out() << QStringLiteral("vandra-appserver %1 (%2)\n")
                     .arg(QStringLiteral(VANDRA_VERSION), QStringLiteral(VANDRA_RELEASE_DATE));
        return 0;
    }

    QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    if (passwordInUrl(parser.value(o.db)) ||
        (command == QLatin1String("init") && passwordInUrl(args.value(1)))) {
        err() << QStringLiteral(
            "La dirección de la base de datos lleva una contraseña, que cualquier usuario de la "
            "máquina puede leer en la lista de procesos. Quítela de la dirección y guárdela en el "
            "archivo de contraseñas de PostgreSQL (~/.pgpass, o el archivo que indique "
            "PGPASSFILE, con permisos 0600; vea docs/operations.md).\n");
        return 2;
    }
    // Whatever was logged is out before the process ends.
    const auto flushLog = qScopeGuard([] { appserver::serverlog::flush(); });
    try {
        if (command == QLatin1String("init"))
            return runInit(parser, o, args);
        if (command == QLatin1String("serve"))
            return runServe(parser, o, args);
        if (command == QLatin1String("user"))
            return runUser(parser, o, args);
        if (command == QLatin1String("import"))
            return runImport(parser, o, args);
        if (command == QLatin1String("export"))
            return runExport(parser, o, args);
        if (command == QLatin1String("backup"))
            return runBackup(parser, o, args);
        if (command == QLatin1String("history"))
            return runHistory(parser, o, args);
        err() << kUsage;
        return 2;
    } catch (const RemoteError &e) {
        // What the log holds comes first.
        appserver::serverlog::flush();
        err() << e.message() << '\n';
        if (e.code() == ErrorCode::BadRequest)
            err() << kUsage;
        return e.code() == ErrorCode::BadRequest ? 2 : 1;
    } catch (const platform::core::Exception &e) {
        appserver::serverlog::flush();
        err() << e.message() << '\n';
        return 1;
    }
}
