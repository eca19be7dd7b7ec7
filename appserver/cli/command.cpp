/*
 * Gives the commands their common ground: the usage text, the output streams, and helpers that
 * turn parsed options into checked values. Refusals travel as a thrown RemoteError, never as a
 * return value, so a command may use what a helper returns without testing it again. Most refusals
 * go through usage; an account that is missing or disabled throws its own error code instead,
 * because the command line itself was well formed.
 */
#include "appserver/cli/command.h"

#include "appserver/auth/accounts.h"
#include "appserver/data/parameterfile.h"
#include "platform/remote/remoteerror.h"

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

// Written by hand apart from Options, and nothing ties the two together: an option added, renamed
// or removed there must be changed here as well.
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
    "  vandra-appserver import TABLA ARCHIVO.csv --db URL [--update]\n"
    "  vandra-appserver import NM_PARPU ARCHIVO.csv [NM_DPAPU ARCHIVO.csv] --account CUENTA "
    "--db URL\n"
    "      [--update]\n"
    "  vandra-appserver export NM_PARPU ARCHIVO.csv [NM_DPAPU ARCHIVO.csv] [--company N]\n"
    "      [--account CUENTA] --db URL\n"
    "  vandra-appserver backup ARCHIVO --db ARCHIVO\n"
    "  vandra-appserver history verify --db URL\n"
    "  vandra-appserver history export --from FECHA --to FECHA [--company N] ARCHIVO.csv "
    "--db URL\n");

// Built at the first call and shared from then on. The stream buffers its text, so a command
// flushes it when the text must appear; out and err buffer separately and keep no order between
// them.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void usage(const QString &message)
{
    throw RemoteError(ErrorCode::BadRequest, message);
}

int number(const QCommandLineParser &parser, const QCommandLineOption &option, int min, int max)
{
    bool ok = false;
    // Read in 64 bits and compared before the cast, so 4294967297 is refused as too large instead
    // of wrapping to 1. An option left out that has no default reads as empty text, which is
    // refused too.
    const qlonglong value = parser.value(option).toLongLong(&ok);
    if (!ok || value < min || value > max) {
        usage(QStringLiteral("El valor de --%1 debe ser un número entre %2 y %3.")
                  .arg(option.names().first())
                  .arg(min)
                  .arg(max));
    }
    return int(value);
}

QString databaseOf(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    QString target = parser.value(o.db);
    // A missing --db and an empty one look the same here, and both are refused.
    if (target.isEmpty())
        usage(QStringLiteral("Indique la base de datos con --db URL."));
    return target;
}

appserver::DatabaseOptions databaseOptions(const QCommandLineParser &parser, const Options &o)
{
    appserver::DatabaseOptions options;
    options.readerRole = parser.value(o.readerRole);
    return options;
}

appserver::Session accountSession(appserver::Database &db, const QString &code)
{
    appserver::Accounts accounts(db);
    // The lookups and the messages all use this normalized code, so they speak of the same account
    // however it was typed.
    const QString normalized = appserver::Accounts::normalizeCode(code);
    const auto account = accounts.find(normalized);
    if (!account) {
        throw RemoteError(ErrorCode::NotFound,
                          QStringLiteral("No existe la cuenta %1.").arg(normalized));
    }
    if (accounts.isDisabled(normalized)) {
        throw RemoteError(ErrorCode::Forbidden,
                          QStringLiteral("La cuenta %1 está deshabilitada.").arg(normalized));
    }
    // Only the account and its companies are filled in; the other fields keep their defaults, as
    // no sign-on took place.
    appserver::Session session;
    session.account = *account;
    session.companies = accounts.companies(normalized);
    return session;
}

QList<std::pair<QString, QString>> parameterFiles(const QStringList &args, const QString &command)
{
    const auto refuse = [&command] {
        usage(QStringLiteral("Indique «%1 NM_PARPU ARCHIVO.csv», y si hace falta «NM_DPAPU "
                             "ARCHIVO.csv» a continuación.")
                  .arg(command));
    };
    // The command's word plus one or two pairs: 3 or 5 arguments. An even count would leave a
    // table without its file.
    if (args.size() != 3 && args.size() != 5)
        refuse();
    QList<std::pair<QString, QString>> files;
    // With 5 arguments i takes 1 and 3, the places of the table names; each file stands right
    // after its table.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString table = appserver::ParameterFile::tableNamed(args.at(i));
        if (table.isEmpty())
            usage(QStringLiteral("«%1» no es NM_PARPU ni NM_DPAPU.").arg(args.at(i)));
        // Compares the names tableNamed returned, not the typed text, so two spellings it resolves
        // to one table count as a repetition.
        for (const auto &[other, file] : files) {
            if (other == table)
                usage(QStringLiteral("La tabla %1 figura dos veces.").arg(table));
        }
        files.append({table, args.at(i + 1)});
    }
    return files;
}

} // namespace appserver::cli
