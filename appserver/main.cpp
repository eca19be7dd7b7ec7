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
//   vandra-appserver backup FILE --db FILE
//       writes a consistent copy of a served SQLite database.

#include "appserver/accounts.h"
#include "appserver/backup.h"
#include "appserver/csvimport.h"
#include "appserver/database.h"
#include "appserver/demodata.h"
#include "appserver/httpserver.h"
#include "appserver/passwordinput.h"
#include "appserver/schema.h"
#include "appserver/serverlog.h"
#include "platform/core/commandline.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <pthread.h>

namespace {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

// The stream is built on the first call and buffers what it is given. Commands flush it before
// they return; what remains, such as the help text, goes out when the static is destroyed at exit.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Buffered like out(). The error paths in main() print here without flushing, and their text
// leaves when the static is destroyed at exit.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Ends the command by throwing BadRequest, which main() answers with the message, kUsage and exit
// status 2. As it never returns, callers need no return or else after it and may rely on the
// condition they just checked.
[[noreturn]] void usage(const QString &message)
{
    throw RemoteError(ErrorCode::BadRequest, message);
}

// Shown in the help text, after a BadRequest message, and when the command is missing or unknown.
// A new command or option has to be written here by hand, as nothing derives this text from
// Options.
const QString kUsage = QStringLiteral(
    "Uso:\n"
    "  vandra-appserver init (--db URL | ARCHIVO) [--demo] [--reader-role ROL]\n"
    "  vandra-appserver serve --db URL [--listen DIRECCIÓN:PUERTO] [--tls-cert ARCHIVO "
    "--tls-key ARCHIVO]\n"
    "      [--alias NOMBRE] [--workers N] [--connections N] [--connections-per-address N]\n"
    "      [--max-body BYTES] [--request-timeout SEGUNDOS] [--statement-timeout SEGUNDOS]\n"
    "      [--max-rows N] [--max-answer-mb MB] [--statements-per-account N] [--reader-role ROL]\n"
    "  vandra-appserver user list --db URL\n"
    "  vandra-appserver user add CÓDIGO --db URL [--name NOMBRE] [--type TIPO]\n"
    "  vandra-appserver user passwd|disable|enable CÓDIGO --db URL\n"
    "  vandra-appserver user grant|revoke CÓDIGO [EMPRESA...] [--program PROGRAMA...] --db URL\n"
    "  vandra-appserver import TABLA ARCHIVO.csv --db URL\n"
    "  vandra-appserver backup ARCHIVO --db ARCHIVO\n");

// One parser option per member, shared by all the commands. Defaults are strings because they go
// through the same parsing and range checks as typed values; an option without one reads as an
// empty string when absent. main() registers the members from a list of its own, so a new member
// must be added there too.
struct Options
{
    QCommandLineOption db{QStringLiteral("db"),
                          QStringLiteral("base de datos: archivo SQLite o URL de PostgreSQL"),
                          QStringLiteral("URL")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("init: carga los datos de demostración")};
    // Read by init, through databaseOptions(), and by serve, which puts it in its settings and in
    // the options of its startup check.
    QCommandLineOption readerRole{
        QStringLiteral("reader-role"),
        QStringLiteral("PostgreSQL: rol con que se leen las consultas de los clientes"),
        QStringLiteral("ROL")};
    // The default is a loopback address, so a server started without --listen is reachable from
    // its own machine only.
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("serve: dirección y puerto (127.0.0.1:8080)"),
                              QStringLiteral("DIRECCIÓN:PUERTO"), QStringLiteral("127.0.0.1:8080")};
    QCommandLineOption tlsCert{QStringLiteral("tls-cert"),
                               QStringLiteral("serve: certificado TLS (PEM)"),
                               QStringLiteral("ARCHIVO")};
    QCommandLineOption tlsKey{QStringLiteral("tls-key"),
                              QStringLiteral("serve: clave privada TLS (PEM)"),
                              QStringLiteral("ARCHIVO")};
    QCommandLineOption alias{QStringLiteral("alias"),
                             QStringLiteral("serve: único alias de base de datos aceptado"),
                             QStringLiteral("NOMBRE")};
    QCommandLineOption workers{QStringLiteral("workers"),
                               QStringLiteral("serve: conexiones a la base de datos (4)"),
                               QStringLiteral("N"), QStringLiteral("4")};
    QCommandLineOption connections{QStringLiteral("connections"),
                                   QStringLiteral("serve: conexiones de clientes abiertas a la "
                                                  "vez (1024)"),
                                   QStringLiteral("N"), QStringLiteral("1024")};
    QCommandLineOption connectionsPerAddress{
        QStringLiteral("connections-per-address"),
        QStringLiteral("serve: conexiones abiertas a la vez desde una dirección (64)"),
        QStringLiteral("N"), QStringLiteral("64")};
    QCommandLineOption maxRows{QStringLiteral("max-rows"),
                               QStringLiteral("serve: filas de una respuesta (100000)"),
                               QStringLiteral("N"), QStringLiteral("100000")};
    QCommandLineOption maxAnswer{QStringLiteral("max-answer-mb"),
                                 QStringLiteral("serve: tamaño de una respuesta en MB (64)"),
                                 QStringLiteral("MB"), QStringLiteral("64")};
    QCommandLineOption statementsPerAccount{
        QStringLiteral("statements-per-account"),
        QStringLiteral("serve: consultas de una cuenta a la vez (2; 0: sin límite)"),
        QStringLiteral("N"), QStringLiteral("2")};
    // The default is 8 * 1024 * 1024 bytes. The value is read with number(), so it is a plain
    // count with no unit suffix.
    QCommandLineOption maxBody{QStringLiteral("max-body"),
                               QStringLiteral("serve: tamaño máximo de una solicitud (8388608)"),
                               QStringLiteral("BYTES"), QStringLiteral("8388608")};
    QCommandLineOption requestTimeout{
        QStringLiteral("request-timeout"),
        QStringLiteral("serve: tiempo para recibir una solicitud (30)"), QStringLiteral("SEGUNDOS"),
        QStringLiteral("30")};
    QCommandLineOption statementTimeout{
        QStringLiteral("statement-timeout"),
        QStringLiteral("serve: tiempo máximo de una consulta de un cliente (30)"),
        QStringLiteral("SEGUNDOS"), QStringLiteral("30")};
    QCommandLineOption name{QStringLiteral("name"), QStringLiteral("user add: nombre de la cuenta"),
                            QStringLiteral("NOMBRE")};
    QCommandLineOption type{QStringLiteral("type"), QStringLiteral("user add: tipo de usuario (U)"),
                            QStringLiteral("TIPO"), QStringLiteral("U")};
    // May be repeated: runUser() reads it with values(), so each occurrence adds one program.
    QCommandLineOption program{QStringLiteral("program"),
                               QStringLiteral("user grant/revoke: programa que puede ejecutar"),
                               QStringLiteral("PROGRAMA")};
};

// Reads an option as an integer within min and max, both included, or ends the command through
// usage(). With limits of 1 and 256, "0", "257", "abc" and an empty value are all refused.
int number(const QCommandLineParser &parser, const QCommandLineOption &option, int min, int max)
{
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is still seen whole and fails the range
    // check: 3000000000 exceeds any max instead of wrapping. Beyond 64 bits, ok becomes false.
    const qlonglong value = parser.value(option).toLongLong(&ok);
    if (!ok || value < min || value > max) {
        usage(QStringLiteral("El valor de --%1 debe ser un número entre %2 y %3.")
                  .arg(option.names().first())
                  .arg(min)
                  .arg(max));
    }
    // Nothing is lost in the cast: the value lies between two ints.
    return int(value);
}

// For the commands that take the database from --db alone; init also accepts it as a positional
// argument and does its own check.
QString databaseOf(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    QString target = parser.value(o.db);
    if (target.isEmpty())
        usage(QStringLiteral("Indique la base de datos con --db URL."));
    return target;
}

// Sets the reader role and leaves the other fields at their defaults. serve fills its options
// itself because it also sets the statement timeout.
appserver::DatabaseOptions databaseOptions(const QCommandLineParser &parser, const Options &o)
{
    appserver::DatabaseOptions options;
    options.readerRole = parser.value(o.readerRole);
    return options;
}

// Creates or migrates the schema, then grants the reads, then loads the demo data. The order
// matters: the later steps work on tables that the migration has to have created.
int runInit(const QCommandLineParser &parser, const Options &o, const QStringList &args)
{
    QString target = parser.value(o.db);
    // args includes the command itself, so two entries mean "init" and one file.
    if (target.isEmpty() && args.size() == 2)
        target = args.at(1);
    // Refuses no database, a file together with --db, and more than one file. isSet() is tested as
    // well as the text, so "init a.db --db b.db" fails rather than one of the two being chosen
    // silently.
    if (target.isEmpty() || (args.size() == 2 && parser.isSet(o.db)) || args.size() > 2) {
        usage(QStringLiteral("Indique la base de datos con --db URL o con un archivo, una sola "
                             "vez."));
    }
    appserver::Database db(appserver::DatabaseUrl::parse(target),
                           appserver::Database::OpenMode::Create, databaseOptions(parser, o));
    // Read before migrating, because afterwards the old version is gone and the message could not
    // tell an upgrade from a schema already current.
    const int before = appserver::Schema::currentVersion(db);
    const int after = appserver::Schema::migrate(db);
    if (before == after)
        out() << QStringLiteral("El esquema ya estaba en la versión %1.\n").arg(after);
    else
        out() << QStringLiteral("Esquema en la versión %1 (antes %2).\n").arg(after).arg(before);
    // An empty text means there is nothing to report, so no blank line is printed.
    const QString grants = appserver::Schema::grantClientReads(db);
    if (!grants.isEmpty())
        out() << grants << '\n';
    if (parser.isSet(o.demo)) {
        const auto s = appserver::DemoData::loadBuiltIn(db);
        // Each arg() replaces the lowest numbered marker left, so the calls must stay in the order
        // of %1 to %9.
        out() << QStringLiteral("Datos de demostración cargados: %1 empresas, %2 conceptos, %3 "
                                "provisiones, %4 clases de nómina, %5 prototipos, %6 registros de "
                                "parámetros, %7 empresas asociadas, %8 programas, %9 cuentas.\n")
                     .arg(s.companies)
                     .arg(s.concepts)
                     .arg(s.provisions)
                     .arg(s.payrollClasses)
                     .arg(s.prototypes)
                     .arg(s.parameterRows)
                     .arg(s.associatedCompanies)
                     .arg(s.programs)
                     .arg(s.accounts);
    }
    out().flush();
    return 0;
}

// Accepts literal IPv4 or IPv6 addresses only; a name such as "localhost" is refused, as inet_pton
// resolves nothing. Characters outside Latin-1 become "?" in the conversion and so fail too.
bool isIpAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    // Sized for the larger of the two families: IPv6 writes 16 bytes and IPv4 only 4. The bytes
    // are not used, just the result, where 1 is the only value that means a valid address.
    in6_addr buffer{};
    return inet_pton(AF_INET, text.constData(), &buffer) == 1 ||
           inet_pton(AF_INET6, text.constData(), &buffer) == 1;
}

// Compares text, so it expects a host that listenAddress() has already accepted; otherwise a name
// beginning with "127." would pass as loopback. It decides whether runServe() warns about traffic
// without TLS.
bool isLoopback(const QString &host)
{
    return host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

// "host:port", "[v6]:port" or "port".
std::pair<QString, int> listenAddress(const QString &text)
{
    QString host = QStringLiteral("127.0.0.1");
    QString port = text.trimmed();
    // The last colon is the separator, since an IPv6 address has colons of its own: "[::1]:8080"
    // splits into "[::1]" and "8080".
    const qsizetype colon = port.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = port.left(colon);
        port = port.mid(colon + 1);
        // inet_pton takes no brackets, so "[::1]" becomes "::1" before it is checked and returned.
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const int number = port.toInt(&ok);
    // Port 0 is let through; at bind time it asks the system for a free port. An empty host is not
    // an address, so ":8080" is refused, and so is a bare "::1", which splits into ":" and "1".
    if (!ok || number < 0 || number > 65535 || !isIpAddress(host)) {
        usage(QStringLiteral("La dirección «%1» no es válida; use DIRECCIÓN:PUERTO con una "
                             "dirección IP, por ejemplo 127.0.0.1:8080.")
                  .arg(text));
    }
    return {host, number};
}

// SIGHUP: the certificate and key are read again; what happened goes to the
// log, and a pair that cannot be read leaves the one in use serving.
void reloadCertificate(appserver::HttpServer &server, const appserver::HttpServer::Options &http)
{
    using appserver::serverlog::Level;
    // Without TLS a SIGHUP is only logged. It does not end the process, as its default action
    // would, because the signal is blocked and taken by the waiter thread of runServe().
    if (!server.tls()) {
        appserver::serverlog::write(Level::Warning,
                                    QStringLiteral("SIGHUP recibido: el servidor no usa TLS, no "
                                                   "hay certificado que recargar; se ignora."));
        return;
    }
    try {
        // A failure throws before the success line is written, so the log has exactly one of the
        // two outcomes for each RemoteError or success.
        const QDateTime notAfter = server.reloadTls();
        appserver::serverlog::write(
            Level::Info,
            QStringLiteral("certificado TLS recargado de «%1» (válido hasta %2): las conexiones "
                           "nuevas lo usan, las abiertas siguen con el anterior hasta cerrarse.")
                .arg(http.tlsCertificate, notAfter.toString(Qt::ISODate)));
    } catch (const RemoteError &e) {
        // The error stops here, on the waiter thread, which then goes back to waiting; a later
        // SIGHUP can try again with corrected files.
        appserver::serverlog::write(
            Level::Error,
            QStringLiteral("no se recargó el certificado TLS (se sigue usando el anterior): %1")
                .arg(e.message()));
    }
}

// Runs the server until it is stopped. Options are checked first, then the database, then the
// signals are blocked, and only after that are the server and the waiter thread created; the steps
// below depend on that order.
int runServe(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    if (args.size() != 1)
        usage(QStringLiteral("serve no lleva argumentos además de sus opciones."));
    // Qt's own warnings (the database drivers') join the log from the start.
    appserver::serverlog::installQtMessageHandler();
    // The settings carry what concerns the database and its answers, and the HTTP options what
    // concerns the listener and its connections. All of them are parsed before anything is opened,
    // so a bad value costs no side effect there.
    appserver::ServerSettings settings;
    settings.database = databaseOf(parser, o, args);
    settings.databaseAlias = parser.value(o.alias);
    settings.readerRole = parser.value(o.readerRole);
    settings.statementTimeout =
        std::chrono::seconds(number(parser, o.statementTimeout, 1, 24 * 3600));

    appserver::HttpServer::Options http;
    const auto [host, port] = listenAddress(parser.value(o.listen));
    http.host = host;
    http.port = port;
    http.tlsCertificate = parser.value(o.tlsCert);
    http.tlsKey = parser.value(o.tlsKey);
    http.workers = number(parser, o.workers, 1, 256);
    http.connections = number(parser, o.connections, 1, 1000000);
    http.connectionsPerAddress = number(parser, o.connectionsPerAddress, 1, 1000000);
    settings.answerLimits.maxRows = number(parser, o.maxRows, 1, 100000000);
    // Widened before multiplying: the maximum of 4096 MB is 4294967296 bytes, which does not fit
    // in a 32-bit int. The default of 64 gives 67108864.
    settings.answerLimits.maxBytes = qint64(number(parser, o.maxAnswer, 1, 4096)) * 1024 * 1024;
    // Zero is a valid value here, unlike in the other limits, and means no limit.
    settings.statementsPerAccount = number(parser, o.statementsPerAccount, 0, 256);
    // The upper limit, 1073741824, is computed as an int and still fits; doubling it would
    // overflow.
    http.maxBodyBytes = number(parser, o.maxBody, 1024, 1024 * 1024 * 1024);
    http.requestTimeout = std::chrono::seconds(number(parser, o.requestTimeout, 1, 3600));
    http.log = appserver::serverlog::queue();

    // Refuse to start rather than fail every call: the database must be
    // there, at this server's schema, and the reader role as limited as it
    // must be.
    {
        // The same role and timeout that the server's settings hold, so the check below is made
        // with the values it will run with. This Database is local to the block and is gone before
        // the server is built.
        appserver::DatabaseOptions options;
        options.readerRole = settings.readerRole;
        options.statementTimeout = settings.statementTimeout;
        appserver::Database db(appserver::DatabaseUrl::parse(settings.database),
                               appserver::Database::OpenMode::Existing, options);
        appserver::Schema::requireCurrent(db);
        // Sessions live in the database so that every server process shares
        // them; a read-only file cannot hold them.
        if (db.isReadOnly()) {
            // Thrown before the port is bound, so main() prints the reason and exits with status 1
            // instead of leaving a server where nobody can sign on.
            throw RemoteError(ErrorCode::Database,
                              QStringLiteral("La base de datos «%1» es de solo lectura y el "
                                             "servidor necesita escribir en ella (las sesiones). "
                                             "Dé permiso de escritura sobre el archivo y su "
                                             "carpeta, o consúltela con el protocolo «local».")
                                  .arg(db.url().displayName()));
        }
        // Connecting as the reader now brings any error of that connection to the operator at
        // startup, not to the first client that runs a query.
        db.connectReader();
    }

    // Signals are taken by one thread of their own, so that stopping and
    // reloading the certificate are ordinary calls and no worker is
    // interrupted mid-call.
    sigset_t handled;
    // Threads inherit the mask of the one that creates them, so the block must come before the
    // server and the waiter exist. A thread left with these signals unblocked could receive one in
    // place of sigwait, and its default action would end the whole process. The log's writer
    // thread may be older, but it blocks every signal itself.
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    // Writing to a connection the client has closed then fails with an error in that call; the
    // default action of SIGPIPE would end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before the waiter, which holds a reference to it and is joined before this function
    // returns normally.
    appserver::HttpServer server(settings, http);
    // Comes before the log line below, so the server is announced as listening only once bind()
    // has returned, and address() is asked after it.
    server.bind();
    const bool loopback = isLoopback(host);
    using appserver::serverlog::Level;
    appserver::serverlog::write(
        Level::Info,
        QStringLiteral("vandra-appserver escuchando en %1 (base de datos %2, %3 "
                       "trabajadores)")
            .arg(server.address(), appserver::DatabaseUrl::parse(settings.database).displayName())
            .arg(http.workers));
    // Only a warning: the server still starts, as TLS may be provided by something in front of it.
    // On loopback the traffic does not leave the machine, so nothing is said.
    if (!loopback && http.tlsCertificate.isEmpty()) {
        appserver::serverlog::write(
            Level::Warning, QStringLiteral("sin TLS las contraseñas y los datos viajan sin "
                                           "cifrar por la red; use --tls-cert y --tls-key."));
    }

    // Server and options are captured by reference, which holds because the thread is joined below
    // while both still exist; the signal set is copied.
    std::thread waiter([&server, &http, handled] {
        for (;;) {
            int signal = 0;
            // A non-zero result is an error and leaves no signal to act on, so it waits again.
            if (sigwait(&handled, &signal) != 0)
                continue;
            // SIGTERM and SIGINT leave the loop and stop the server. SIGHUP reloads the
            // certificate and waits for the next signal, so reloads are handled one at a time.
            if (signal != SIGHUP)
                break;
            reloadCertificate(server, http);
        }
        // Makes serve() return on the main thread. When serve() had already returned by itself,
        // this is called after the fact, once the SIGTERM sent below has ended the loop.
        server.stop();
    });
    // Holds the main thread for the whole life of the server.
    server.serve();
    // serve() also returns when stopped some other way; wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // Required before the thread object is destroyed, which would otherwise terminate the process.
    // If the waiter had already finished, the signal sent above changes nothing: its handle stays
    // valid until this join, and SIGTERM is blocked in it.
    waiter.join();
    appserver::serverlog::write(Level::Info, QStringLiteral("vandra-appserver detenido."));
    // SIGTERM or SIGINT ends here: every line is out before the process.
    appserver::serverlog::flush();
    return 0;
}

// One line per account: code, name, type, state, companies, programs.
int listUsers(appserver::Database &db)
{
    // Runs a query for one account and joins its first column with commas, or gives "ninguna" when
    // there are no rows. It captures nothing, which is why the database comes as a parameter.
    const auto column = [](QSqlQuery &query, const QString &sql, const QString &code,
                           appserver::Database &database) {
        QStringList values;
        query = database.exec(sql, {code}, QStringLiteral("leer los permisos de la cuenta"));
        while (query.next())
            values.append(query.value(0).toString().trimmed());
        return values.isEmpty() ? QStringLiteral("ninguna") : values.join(QStringLiteral(", "));
    };
    QSqlQuery accounts =
        db.exec(QStringLiteral("SELECT code, name, type, disabled FROM app_account ORDER BY code"),
                {}, QStringLiteral("leer las cuentas"));
    struct Row
    {
        QString code, name, type, state;
    };
    // The accounts are read to the end before the queries for each one start, so those never run
    // in the middle of this result on the same connection.
    QList<Row> rows;
    while (accounts.next()) {
        rows.append({accounts.value(0).toString().trimmed(), accounts.value(1).toString().trimmed(),
                     accounts.value(2).toString().trimmed(),
                     accounts.value(3).toInt() != 0 ? QStringLiteral("deshabilitada")
                                                    : QStringLiteral("habilitada")});
    }
    if (rows.isEmpty()) {
        out() << QStringLiteral("No hay cuentas; créelas con «user add».\n");
        out().flush();
        return 0;
    }
    // A negative width aligns to the left and pads with spaces; a longer value is not cut and
    // pushes the rest of its line. The widths must match those of the rows below.
    out() << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                 .arg(QStringLiteral("Cuenta"), -8)
                 .arg(QStringLiteral("Nombre"), -30)
                 .arg(QStringLiteral("Tipo"), -5)
                 .arg(QStringLiteral("Estado"), -13)
                 .arg(QStringLiteral("Empresas"), -16)
                 .arg(QStringLiteral("Programas"));
    for (const Row &row : std::as_const(rows)) {
        // Each account costs two more queries, both through this object: the second replaces the
        // first, whose values have already been joined into a string.
        QSqlQuery query;
        const QString companies = column(
            query,
            QStringLiteral(
                "SELECT cod_empr FROM app_account_company WHERE account = ? ORDER BY cod_empr"),
            row.code, db);
        const QString programs = column(
            query,
            QStringLiteral(
                "SELECT program FROM app_account_program WHERE account = ? ORDER BY program"),
            row.code, db);
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(row.code, -8)
                     .arg(row.name, -30)
                     .arg(row.type, -5)
                     .arg(row.state, -13)
                     .arg(companies, -16)
                     .arg(programs);
    }
    out().flush();
    return 0;
}

// Runs one action on one account. The actions that write do so in a Transaction and print their
// message only after the commit, so a failure never reports success.
int runUser(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    // Handled first because it is the only action without an account code, which the checks below
    // demand.
    if (args.size() == 2 && args.at(1) == QLatin1String("list")) {
        appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                               appserver::Database::OpenMode::Existing);
        appserver::Schema::requireCurrent(db);
        return listUsers(db);
    }
    if (args.size() < 3)
        usage(QStringLiteral("Indique la orden de user y el código de la cuenta."));
    const QString action = args.at(1);
    // The normalized code is what the lookups, the changes and the messages below use, so they all
    // speak of the same account.
    const QString code = appserver::Accounts::normalizeCode(args.at(2));
    // What follows the code: "user grant ANA 1 2" leaves "1" and "2". Only grant and revoke accept
    // it; the other actions call noMore().
    const QStringList rest = args.mid(3);
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    appserver::Accounts accounts(db);

    const auto noMore = [&] {
        if (!rest.isEmpty())
            usage(QStringLiteral("user %1 no lleva más argumentos.").arg(action));
    };
    // A changed password or a disabled account ends the sessions open with
    // it: whoever holds one must sign on again.
    const auto endSessions = [&] {
        // Called inside the caller's transaction, so the account's change and the end of its
        // sessions are committed together.
        db.exec(QStringLiteral("DELETE FROM app_session WHERE account = ?"), {code},
                QStringLiteral("cerrar las sesiones de la cuenta"));
    };

    if (action == QLatin1String("add")) {
        noMore();
        // Asked for before the transaction begins, so that none stays open while somebody types.
        // The other action that reads a password keeps the same order.
        const QString password = appserver::readNewPassword(code);
        appserver::Transaction transaction(db);
        accounts.add(code, parser.value(o.name), parser.value(o.type).trimmed().toUpper(),
                     password);
        transaction.commit();
        out()
            << QStringLiteral("Cuenta %1 creada; asígnele empresas con «user grant».\n").arg(code);
    } else if (action == QLatin1String("passwd")) {
        noMore();
        // Checked first so that nobody types a new password for an account that does not exist.
        if (!accounts.find(code))
            throw RemoteError(ErrorCode::NotFound,
                              QStringLiteral("No existe la cuenta %1.").arg(code));
        const QString password = appserver::readNewPassword(code);
        appserver::Transaction transaction(db);
        accounts.setPassword(code, password);
        endSessions();
        transaction.commit();
        out() << QStringLiteral("Contraseña de %1 cambiada; sus sesiones se cerraron.\n").arg(code);
    } else if (action == QLatin1String("disable") || action == QLatin1String("enable")) {
        noMore();
        const bool disable = action == QLatin1String("disable");
        appserver::Transaction transaction(db);
        accounts.setDisabled(code, disable);
        // Enabling has no sessions to end: disabling already deleted them.
        if (disable)
            endSessions();
        transaction.commit();
        out() << (disable ? QStringLiteral("Cuenta %1 deshabilitada.\n")
                          : QStringLiteral("Cuenta %1 habilitada.\n"))
                     .arg(code);
    } else if (action == QLatin1String("grant") || action == QLatin1String("revoke")) {
        const bool grant = action == QLatin1String("grant");
        // Every company is parsed before the transaction opens, so one bad code among several
        // refuses the whole order with nothing changed.
        QList<int> companies;
        for (const QString &text : rest) {
            bool ok = false;
            const int company = text.toInt(&ok);
            // The limits are those of a signed 16-bit integer, so 32767 passes and 32768 is
            // refused.
            if (!ok || company < -32768 || company > 32767)
                usage(QStringLiteral("«%1» no es un código de empresa.").arg(text));
            companies.append(company);
        }
        const QStringList programs = parser.values(o.program);
        if (companies.isEmpty() && programs.isEmpty())
            usage(QStringLiteral("Indique las empresas o los programas (--program)."));
        if (!accounts.find(code))
            throw RemoteError(ErrorCode::NotFound,
                              QStringLiteral("No existe la cuenta %1.").arg(code));
        // One transaction for all the companies and programs: the commit is reached only if none
        // of the calls threw.
        appserver::Transaction transaction(db);
        for (const int company : companies)
            grant ? accounts.grantCompany(code, company) : accounts.revokeCompany(code, company);
        for (const QString &program : programs)
            grant ? accounts.grantProgram(code, program) : accounts.revokeProgram(code, program);
        transaction.commit();
        QStringList granted;
        // Read back after the commit, so the line shows every company the account has now, not
        // just those named in this order. Programs are not listed.
        for (const auto &c : accounts.companies(code))
            granted.append(QString::number(c.code));
        out() << QStringLiteral("Empresas de %1: %2.\n")
                     .arg(code, granted.isEmpty() ? QStringLiteral("ninguna")
                                                  : granted.join(QStringLiteral(", ")));
    } else {
        // Reached after the database has been opened and checked, so an error there is reported
        // before an unknown action is.
        usage(QStringLiteral("Orden de user desconocida «%1».").arg(action));
    }
    out().flush();
    return 0;
}

// Loads a CSV file into one table. The file is read completely before the database is opened, so
// an unreadable or oversized one never touches it.
int runImport(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    if (args.size() != 3)
        usage(QStringLiteral("Indique la tabla y el archivo CSV (%1).")
                  .arg(appserver::CsvImport::tables().join(QStringLiteral(", "))));
    QFile file(args.at(2));
    if (!file.open(QIODevice::ReadOnly)) {
        throw RemoteError(
            ErrorCode::NotFound,
            QStringLiteral("No se pudo leer %1: %2.").arg(args.at(2), file.errorString()));
    }
    // Tested before readAll(), which would bring the whole file into memory.
    if (file.size() > appserver::CsvImport::kMaxBytes)
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El archivo %1 es demasiado grande.").arg(args.at(2)));
    const QByteArray csv = file.readAll();
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    const auto result = appserver::CsvImport::run(db, args.at(1), csv);
    // Refused lines are a normal result rather than an exception: they are listed on standard
    // error and the status is 1, so a script can tell that nothing was loaded.
    if (!result.refused.isEmpty()) {
        constexpr int shown = 50;
        err() << QStringLiteral("No se cargó nada: %1 líneas rechazadas.\n")
                     .arg(result.refused.size());
        // Lists at most 50 lines, then how many remain: 120 refused give 50 lines and "... y 70
        // más", while exactly 50 give no closing line.
        for (const QString &line : result.refused.mid(0, shown))
            err() << line << '\n';
        if (result.refused.size() > shown)
            err() << QStringLiteral("... y %1 más.\n").arg(result.refused.size() - shown);
        return 1;
    }
    out() << QStringLiteral("%1 filas cargadas en %2.\n").arg(result.stored).arg(args.at(1));
    out().flush();
    return 0;
}

// Opens no Database here and, unlike the other commands on an existing database, does not check
// the schema version itself; backupDatabase() gets the source and the destination.
int runBackup(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    if (args.size() != 2)
        usage(QStringLiteral("Indique el archivo de la copia."));
    appserver::backupDatabase(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                              args.at(1));
    out() << QStringLiteral("Copia de seguridad escrita en %1.\n").arg(args.at(1));
    out().flush();
    return 0;
}

} // namespace

// Parses the command line, runs one command and turns its outcome into the exit status: 0 for
// success, 1 for a failure, 2 for a command line that is wrong.
int main(int argc, char *argv[])
{
    platform::core::cacheLocalTimeZone();

    // Declared first among the locals, so it is destroyed last, after the log has been flushed by
    // the guard below.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vandra-appserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Servidor de aplicaciones de Vandra.\n\n") +
                                     kUsage);
    // Declared by hand instead of with addHelpOption(), so that its description is in Spanish like
    // the rest.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("orden"),
                                 QStringLiteral("init, serve, user, import o backup"));
    const Options o;
    // Every member of Options has to be here. One left out would be unknown to the parser, which
    // would then reject it when typed.
    for (const QCommandLineOption *option :
         {&o.db, &o.demo, &o.readerRole, &o.listen, &o.tlsCert, &o.tlsKey, &o.alias, &o.workers,
          &o.connections, &o.connectionsPerAddress, &o.maxRows, &o.maxAnswer,
          &o.statementsPerAccount, &o.maxBody, &o.requestTimeout, &o.statementTimeout, &o.name,
          &o.type, &o.program})
        parser.addOption(*option);
    // Qt's process() would answer in English.
    if (!parser.parse(QCoreApplication::arguments())) {
        err() << platform::core::commandline::errorText(parser) << '\n';
        return 2;
    }
    // Looked at before the command, so "serve --help" prints the help and starts nothing.
    if (parser.isSet(help)) {
        out() << platform::core::commandline::helpText(parser);
        return 0;
    }

    QStringList args = parser.positionalArguments();
    // value() gives an empty string when there are no arguments, where at() would be out of range;
    // that matches no command and ends in the usage text.
    const QString command = args.value(0);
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
        if (command == QLatin1String("backup"))
            return runBackup(parser, o, args);
        // Nothing was attempted, so the status is 2, as for any other wrong command line.
        err() << kUsage;
        return 2;
    } catch (const RemoteError &e) {
        // What the log holds comes first.
        appserver::serverlog::flush();
        err() << e.message() << '\n';
        // The code decides, not where it was thrown: a BadRequest from deeper code also brings the
        // usage text and status 2, and every other code gives 1.
        if (e.code() == ErrorCode::BadRequest)
            err() << kUsage;
        return e.code() == ErrorCode::BadRequest ? 2 : 1;
    } catch (const platform::core::Exception &e) {
        appserver::serverlog::flush();
        err() << e.message() << '\n';
        return 1;
    }
}
