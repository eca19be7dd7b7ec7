// vandra-appserver import: reference data from a CSV file, all lines or none.
#include "appserver/cli/command.h"

#include "appserver/data/csvimport.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QFile>

namespace appserver::cli {

using platform::core::counted;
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
    const bool update = parser.isSet(o.update);
    const auto result = appserver::CsvImport::run(
        db, args.at(1), csv,
        update ? appserver::CsvImport::Mode::InsertOrUpdate : appserver::CsvImport::Mode::Insert);
    if (!result.refused.isEmpty()) {
        constexpr int shown = 50;
        err() << QStringLiteral("No se cargó nada: %1.\n")
                     .arg(counted(result.refused.size(), QStringLiteral("línea rechazada"),
                                  QStringLiteral("líneas rechazadas")));
        for (const QString &line : result.refused.mid(0, shown))
            err() << line << '\n';
        if (result.refused.size() > shown)
            err() << QStringLiteral("... y %1 más.\n").arg(result.refused.size() - shown);
        return 1;
    }
    if (update) {
        out() << QStringLiteral("%1 y %2 en %3.\n")
                     .arg(counted(result.stored, QStringLiteral("fila nueva"),
                                  QStringLiteral("filas nuevas")),
                          counted(result.updated, QStringLiteral("fila actualizada"),
                                  QStringLiteral("filas actualizadas")),
                          args.at(1));
    } else {
        out() << QStringLiteral("%1 en %2.\n")
                     .arg(counted(result.stored, QStringLiteral("fila cargada"),
                                  QStringLiteral("filas cargadas")),
                          args.at(1));
    }
    out().flush();
    return 0;
}

} // namespace appserver::cli
