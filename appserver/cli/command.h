// The pieces the commands of vandra-appserver share: their options, the
// streams they write to and how they refuse their arguments. Each command
// lives in a file of its own beside this one.
#pragma once

#include "appserver/auth/session.h"
#include "appserver/db/database.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace appserver::cli {

// The whole help text, one entry per form of a command; its option names must match those in
// Options.
extern const QString kUsage;

// The options of all commands in one place, so that a helper reads a value through the same object
// that defines its name. They must be added to the parser before it parses. A fourth argument is
// the default: value() then gives that text even when the user left the option out, and only
// isSet() tells the two cases apart. Defaults also appear in the help descriptions, so a change
// must be made in both.
struct Options
{
    // Has no default on purpose of databaseOf, which refuses an empty value rather than choosing a
    // database.
    QCommandLineOption db{QStringLiteral("db"),
                          QStringLiteral("base de datos: archivo SQLite o URL de PostgreSQL"),
                          QStringLiteral("URL")};
    // Without a value name this is a plain switch: ask isSet(), since value() has nothing to give.
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("init: carga los datos de demostración")};
    // Left out, it reads as empty text, and databaseOptions passes that on as it is.
    QCommandLineOption readerRole{
        QStringLiteral("reader-role"),
        QStringLiteral("PostgreSQL: rol con que se leen las consultas de los clientes"),
        QStringLiteral("ROL")};
    // The default is the loopback address, so the server is reachable from its own machine only
    // until another address is given.
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("serve: dirección y puerto (127.0.0.1:8080)"),
                              QStringLiteral("DIRECCIÓN:PUERTO"), QStringLiteral("127.0.0.1:8080")};
    // Neither this nor the key has a default, and the usage text shows them as a pair.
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
    // No default here, as it depends on --workers: by the help text 4 workers give 2 and 10 give
    // 5. Since 0 has a meaning of its own, absence must be found with isSet(); number() would
    // refuse the empty value.
    QCommandLineOption statementsPerAccount{
        QStringLiteral("statements-per-account"),
        QStringLiteral("serve: consultas de una cuenta a la vez (la mitad de --workers, al menos "
                       "2; 0: sin límite)"),
        QStringLiteral("N")};
    // Counted in bytes, unlike --max-answer-mb: 8388608 is 8 × 1024 × 1024.
    QCommandLineOption maxBody{QStringLiteral("max-body"),
                               QStringLiteral("serve: tamaño máximo de una solicitud (8388608)"),
                               QStringLiteral("BYTES"), QStringLiteral("8388608")};
    // In whole seconds, as is --statement-timeout; a reader that needs milliseconds must convert.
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
    // Another plain switch, read with isSet().
    QCommandLineOption update{QStringLiteral("update"),
                              QStringLiteral("import: actualiza las filas cuya llave ya existe")};
    // The usage text lets several programs follow; when the option is repeated, value() gives only
    // the last one and values() gives them all.
    QCommandLineOption program{QStringLiteral("program"),
                               QStringLiteral("user grant/revoke: programa que puede ejecutar"),
                               QStringLiteral("PROGRAMA")};
    // The parser takes any text here and in --to; the form of the date is for the command to
    // check.
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("history export: primer día (AAAA-MM-DD)"),
                            QStringLiteral("FECHA")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("history export: último día (AAAA-MM-DD)"),
                          QStringLiteral("FECHA")};
    // Absent means empty text, which must be told apart from a company number before it is
    // converted.
    QCommandLineOption company{QStringLiteral("company"),
                               QStringLiteral("history export, export: solo esta empresa"),
                               QStringLiteral("N")};
    QCommandLineOption account{QStringLiteral("account"),
                               QStringLiteral("import, export de NM_PARPU y NM_DPAPU: cuenta que "
                                              "carga o exporta (sus empresas)"),
                               QStringLiteral("CUENTA")};
};

// Buffered, so flush after the last line, as runBackup does.
QTextStream &out();
QTextStream &err();
// Refuses the command line: the message, then the usage, exit code 2.
[[noreturn]] void usage(const QString &message);
// Both limits are allowed values. It returns only a number within them, and anything else ends in
// usage. The message names the option by the first of its names.
int number(const QCommandLineParser &parser, const QCommandLineOption &option, int min, int max);
// Gives the text of --db, never empty but not yet parsed; runBackup hands it to
// DatabaseUrl::parse.
QString databaseOf(const QCommandLineParser &parser, const Options &o, QStringList &args);
// Carries over the reader role alone; the other settings keep the defaults of DatabaseOptions.
appserver::DatabaseOptions databaseOptions(const QCommandLineParser &parser, const Options &o);
// The account of --account as a change through the window would have it:
// its code and the companies it may use. Refused when it does not exist or
// is disabled.
appserver::Session accountSession(appserver::Database &db, const QString &code);
// The pairs TABLE FILE after the command, for the parameter tables
// (NM_PARPU, NM_DPAPU), each at most once.
QList<std::pair<QString, QString>> parameterFiles(const QStringList &args, const QString &command);

int runInit(const QCommandLineParser &parser, const Options &o, const QStringList &args);
int runServe(const QCommandLineParser &parser, const Options &o, QStringList &args);
int runUser(const QCommandLineParser &parser, const Options &o, QStringList &args);
int runImport(const QCommandLineParser &parser, const Options &o, QStringList &args);
// Expects args to hold the command's word and the destination file. It returns 0 once the copy is
// written; a refusal leaves as an exception, not as another return value.
int runBackup(const QCommandLineParser &parser, const Options &o, QStringList &args);
int runHistory(const QCommandLineParser &parser, const Options &o, QStringList &args);
int runExport(const QCommandLineParser &parser, const Options &o, QStringList &args);

} // namespace appserver::cli
