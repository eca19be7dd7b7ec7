// vandra-appserver init: creates the schema or brings it to the latest version.
#include "appserver/cli/command.h"

#include "appserver/data/demodata.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

int runInit(const QCommandLineParser &parser, const Options &o, const QStringList &args)
{
    QString target = parser.value(o.db);
    if (target.isEmpty() && args.size() == 2)
        target = args.at(1);
    if (target.isEmpty() || (args.size() == 2 && parser.isSet(o.db)) || args.size() > 2) {
        usage(QStringLiteral("Indique la base de datos con --db URL o con un archivo, una sola "
                             "vez."));
    }
    appserver::Database db(appserver::DatabaseUrl::parse(target),
                           appserver::Database::OpenMode::Create, databaseOptions(parser, o));
    const int before = appserver::Schema::currentVersion(db);
    const int after = appserver::Schema::migrate(db);
    if (before == after)
        out() << QStringLiteral("El esquema ya estaba en la versión %1.\n").arg(after);
    else
        out() << QStringLiteral("Esquema en la versión %1 (antes %2).\n").arg(after).arg(before);
    const QString grants = appserver::Schema::grantClientReads(db);
    if (!grants.isEmpty())
        out() << grants << '\n';
    if (parser.isSet(o.demo)) {
        const auto s = appserver::DemoData::loadBuiltIn(db);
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

} // namespace appserver::cli
