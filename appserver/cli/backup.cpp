// vandra-appserver backup: a consistent copy of a served SQLite database.
#include "appserver/cli/command.h"

#include "appserver/db/backup.h"
#include "appserver/db/database.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

int runBackup(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    // The command's own word is args[0], so exactly one destination must follow it. usage throws,
    // so a wrong count ends here before any database is opened.
    if (args.size() != 2)
        usage(QStringLiteral("Indique el archivo de la copia."));
    appserver::backupDatabase(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                              args.at(1));
    // Reached only when the copy did not throw, so the message never announces a failed one.
    out() << QStringLiteral("Copia de seguridad escrita en %1.\n").arg(args.at(1));
    out().flush();
    return 0;
}

} // namespace appserver::cli
