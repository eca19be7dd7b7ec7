// vandra-appserver import: reference data from a CSV file, all lines or none.
#include "appserver/cli/command.h"

#include "appserver/data/csvimport.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QFile>

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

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
    if (file.size() > appserver::CsvImport::kMaxBytes)
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El archivo %1 es demasiado grande.").arg(args.at(2)));
    const QByteArray csv = file.readAll();
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    const auto result = appserver::CsvImport::run(db, args.at(1), csv);
    if (!result.refused.isEmpty()) {
        constexpr int shown = 50;
        err() << QStringLiteral("No se cargó nada: %1 líneas rechazadas.\n")
                     .arg(result.refused.size());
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

} // namespace appserver::cli
