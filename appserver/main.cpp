// vandra-appserver: the application server's command line.
//
//   vandra-appserver init [--demo] (--db URL | FILE)
//       creates the schema or brings it to the latest version; --demo then
//       loads the demo data into the (empty) database.

#include "appserver/database.h"
#include "appserver/demodata.h"
#include "appserver/schema.h"
#include "platform/ui/exception.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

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

int runInit(const QString &target, bool demo)
{
    appserver::Database db(appserver::DatabaseUrl::parse(target),
                           appserver::Database::OpenMode::Create);
    const int before = appserver::Schema::currentVersion(db);
    const int after = appserver::Schema::migrate(db);
    if (before == after)
        out() << QStringLiteral("El esquema ya estaba en la versión %1.\n").arg(after);
    else
        out() << QStringLiteral("Esquema en la versión %1 (antes %2).\n").arg(after).arg(before);
    if (demo) {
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

} // namespace

int main(int argc, char *argv[])
{
    // The demo logos are drawn with QPainter, which needs a GUI application;
    // no window is ever shown, so the offscreen platform serves everywhere.
    bool wantsDemo = false;
    for (int i = 1; i < argc; ++i)
        wantsDemo = wantsDemo || qstrcmp(argv[i], "--demo") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (wantsDemo) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("vandra-appserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Servidor de aplicaciones de Vandra."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("orden"), QStringLiteral("init"));
    parser.addPositionalArgument(QStringLiteral("archivo"),
                                 QStringLiteral("archivo SQLite (en lugar de --db)"),
                                 QStringLiteral("[archivo]"));
    const QCommandLineOption dbOption(QStringLiteral("db"),
                                      QStringLiteral("base de datos: archivo SQLite o URL"),
                                      QStringLiteral("URL"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("carga los datos de demostración"));
    parser.addOption(dbOption);
    parser.addOption(demoOption);
    parser.process(*app);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty() || args.first() != QLatin1String("init")) {
        err() << QStringLiteral("Uso: vandra-appserver init [--demo] (--db URL | ARCHIVO)\n");
        return 2;
    }
    QString target = parser.value(dbOption);
    if (target.isEmpty() && args.size() == 2)
        target = args.at(1);
    if (target.isEmpty() || (args.size() == 2 && parser.isSet(dbOption)) || args.size() > 2) {
        err() << QStringLiteral("Indique la base de datos con --db URL o con un archivo, una sola "
                                "vez.\n");
        return 2;
    }
    try {
        return runInit(target, parser.isSet(demoOption));
    } catch (const platform::ui::Exception &e) {
        err() << e.message() << '\n';
        return 1;
    }
}
