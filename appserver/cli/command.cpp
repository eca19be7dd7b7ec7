#include "appserver/cli/command.h"

#include "platform/remote/remoteerror.h"

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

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
    "  vandra-appserver backup ARCHIVO --db ARCHIVO\n"
    "  vandra-appserver history verify --db URL\n"
    "  vandra-appserver history export --from FECHA --to FECHA [--company N] ARCHIVO.csv "
    "--db URL\n");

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

} // namespace appserver::cli
