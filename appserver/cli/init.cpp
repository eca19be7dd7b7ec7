// vandra-appserver init: creates the schema or brings it to the latest version.
#include "appserver/cli/command.h"

#include "appserver/data/demodata.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>

namespace appserver::cli {

using platform::core::counted;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

// The database comes from --db or from a single file argument. The schema is brought up to date
// first, then the read grants are applied, and the demo data goes last because it needs the
// finished tables.
int runInit(const QCommandLineParser &parser, const Options &o, const QStringList &args)
{
    QString target = parser.value(o.db);
    if (target.isEmpty() && args.size() == 2)
        target = args.at(1);
    // Refuses three cases: no target at all, a file together with --db, and more than one file.
    // The second is tested with isSet(), so an empty --db next to a file is refused too, although
    // target was taken from the file.
    if (target.isEmpty() || (args.size() == 2 && parser.isSet(o.db)) || args.size() > 2) {
        usage(QStringLiteral("Indique la base de datos con --db URL o con un archivo, una sola "
                             "vez."));
    }
    // Unlike export, import and history, which open with Existing, this opens in Create mode and
    // does not require the current schema, since producing it is this command's job.
    appserver::Database db(appserver::DatabaseUrl::parse(target),
                           appserver::Database::OpenMode::Create, databaseOptions(parser, o));
    // Read before migrate() changes it; comparing the two versions is how the message tells an
    // upgrade from a run that had nothing to do.
    const int before = appserver::Schema::currentVersion(db);
    const int after = appserver::Schema::migrate(db);
    if (before == after)
        out() << QStringLiteral("El esquema ya estaba en la versión %1.\n").arg(after);
    else
        out() << QStringLiteral("Esquema en la versión %1 (antes %2).\n").arg(after).arg(before);
    // Runs on every init, not just after a migration, so repeating the command on a current schema
    // still applies the grants. An empty answer prints nothing.
    const QString grants = appserver::Schema::grantClientReads(db);
    if (!grants.isEmpty())
        out() << grants << '\n';
    if (parser.isSet(o.demo)) {
        const auto s = appserver::DemoData::loadBuiltIn(db);
        const QStringList loaded{
            counted(s.companies, QStringLiteral("empresa"), QStringLiteral("empresas")),
            counted(s.concepts, QStringLiteral("concepto"), QStringLiteral("conceptos")),
            counted(s.provisions, QStringLiteral("provisión"), QStringLiteral("provisiones")),
            counted(s.payrollClasses, QStringLiteral("clase de nómina"),
                    QStringLiteral("clases de nómina")),
            counted(s.prototypes, QStringLiteral("prototipo"), QStringLiteral("prototipos")),
            counted(s.parameterRows, QStringLiteral("registro de parámetros"),
                    QStringLiteral("registros de parámetros")),
            counted(s.associatedCompanies, QStringLiteral("empresa asociada"),
                    QStringLiteral("empresas asociadas")),
            counted(s.programs, QStringLiteral("programa"), QStringLiteral("programas")),
            counted(s.accounts, QStringLiteral("cuenta"), QStringLiteral("cuentas"))};
        out() << QStringLiteral("Datos de demostración cargados: %1.\n")
                     .arg(loaded.join(QStringLiteral(", ")));
    }
    out().flush();
    return 0;
}

} // namespace appserver::cli
