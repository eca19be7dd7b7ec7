#include "tests/module/demodatabase.h"

#include "appserver/data/demodata.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

DemoDatabase::DemoDatabase(const QString &fileName)
{
    if (!m_dir.isValid())
        qFatal("no temporary directory");
    m_alias = m_dir.filePath(fileName);
    {
        // Closed again before any test signs on, as after `init --demo`.
        appserver::Database db(appserver::DatabaseUrl::parse(m_alias),
                               appserver::Database::OpenMode::Create);
        // The tables must exist before the demo rows are loaded.
        appserver::Schema::migrate(db);
        appserver::DemoData::loadBuiltIn(db);
    }

    // The same file the demo data were loaded from.
    QFile demo(QStringLiteral(":/appserver/demo/demo.json"));
    if (!demo.open(QIODevice::ReadOnly))
        qFatal("the demo data are not compiled in");
    // Malformed JSON or a missing key gives empty objects and strings down this chain, not an
    // error, so the emptiness check below covers those cases too.
    const QJsonObject signOn = QJsonDocument::fromJson(demo.readAll())
                                   .object()
                                   .value(QLatin1String("demoSignOn"))
                                   .toObject();
    m_user = signOn.value(QLatin1String("user")).toString();
    m_password = signOn.value(QLatin1String("password")).toString();
    if (m_user.isEmpty() || m_password.isEmpty())
        qFatal("the demo data state no demo sign-on");
}
