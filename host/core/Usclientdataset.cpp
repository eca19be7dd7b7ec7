#include "host/core/Usclientdataset.h"

#include "platform/core/exception.h"
#include "platform/ui/app/application.h"

#include <QRegularExpression>

#include <algorithm>

namespace Usclientdataset {

using Usdcomconnection::SDCOMConnection;

namespace {

bool sameName(const QObject *object, const QString &name)
{
    return object->objectName().compare(name, Qt::CaseInsensitive) == 0;
}

SDCOMConnection *connectionIn(const QObject *owner, const QString &name)
{
    if (!owner)
        return nullptr;
    for (SDCOMConnection *c : owner->findChildren<SDCOMConnection *>()) {
        if (sameName(c, name))
            return c;
    }
    return nullptr;
}

// "Form.Component": a component of a form or data module of the
// application; "Component": one of the dataset's owner.
SDCOMConnection *resolve(const QString &reference, const QObject *datasetOwner)
{
    const QString name = reference.trimmed();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return connectionIn(datasetOwner, name);
    const QString ownerName = name.left(dot);
    const QString componentName = name.mid(dot + 1);
    for (QObject *owner : platform::ui::application().components()) {
        if (sameName(owner, ownerName))
            return connectionIn(owner, componentName);
    }
    return nullptr;
}

} // namespace

SClientDataSet::SClientDataSet(QObject *owner) : ClientDataSet(owner) {}

SClientDataSet::~SClientDataSet() = default;

void SClientDataSet::setRemoteServer(SDCOMConnection *connection)
{
    m_remoteServerName.clear();
    m_remoteServer = connection;
}

void SClientDataSet::setRemoteServer(const QString &componentName)
{
    m_remoteServerName = componentName;
    m_remoteServer = nullptr;
}

SDCOMConnection *SClientDataSet::RemoteServer() const
{
    if (!m_remoteServer && !m_remoteServerName.trimmed().isEmpty())
        m_remoteServer = resolve(m_remoteServerName, parent());
    return m_remoteServer;
}

void SClientDataSet::setSQL(const QStringList &lines)
{
    m_sql = lines;
    setCommandText(joinLines(m_sql));
}

void SClientDataSet::setSQLText(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break after the last line
    setSQL(lines);
}

QString SClientDataSet::joinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

SDCOMConnection *SClientDataSet::connection() const
{
    if (!m_remoteServerName.trimmed().isEmpty()) {
        if (SDCOMConnection *c = RemoteServer())
            return c;
        throw platform::core::Exception(
            QStringLiteral("No se encuentra la conexión «%1» del conjunto de datos «%2».")
                .arg(m_remoteServerName, objectName()));
    }
    if (m_remoteServer)
        return m_remoteServer;
    if (SDCOMConnection *c = SDCOMConnection::find(DataBaseName))
        return c;
    if (DataBaseName.trimmed().isEmpty()) {
        throw platform::core::Exception(
            QStringLiteral("El conjunto de datos «%1» no tiene conexión con el servidor de "
                           "aplicaciones (RemoteServer ni DataBaseName).")
                .arg(objectName()));
    }
    throw platform::core::Exception(
        QStringLiteral("No hay una conexión con la base de datos «%1» para el conjunto de datos "
                       "«%2».")
            .arg(DataBaseName, objectName()));
}

platform::remote::DataPacket SClientDataSet::fetchPacket(const QString &commandText,
                                                         const platform::remote::ParamList &params)
{
    if (FetchWait)
        return connection()->fetch(ProviderName, commandText, params, FetchWait);
    return connection()->fetch(ProviderName, commandText, params);
}

platform::remote::DataPacket SClientDataSet::applyChange(const platform::remote::RowChange &change)
{
    SDCOMConnection *c = connection();
    QList<platform::remote::protocol::FetchRequest> along;
    for (const platform::db::ExpectedRead &read : readsAlongStore()) {
        const auto *dataSet = qobject_cast<const SClientDataSet *>(read.dataSet);
        if (dataSet && dataSet->connectionOrNull() == c)
            along.append({QString(), dataSet->ProviderName, dataSet->commandText(), read.params});
    }
    return c->apply(ProviderName, SMainTable, SAuditFields, change, along);
}

SDCOMConnection *SClientDataSet::connectionOrNull() const
{
    try {
        return connection();
    } catch (const platform::core::Exception &) {
        return nullptr;
    }
}

void SClientDataSet::readAhead(const QList<platform::db::ExpectedRead> &reads)
{
    // Each connection gets the reads of its datasets in one request.
    QList<std::pair<SDCOMConnection *, QList<platform::remote::protocol::FetchRequest>>> byServer;
    for (const platform::db::ExpectedRead &read : reads) {
        const auto *dataSet = qobject_cast<const SClientDataSet *>(read.dataSet);
        SDCOMConnection *c = dataSet ? dataSet->connectionOrNull() : nullptr;
        if (!c)
            continue;
        auto it = std::find_if(byServer.begin(), byServer.end(),
                               [c](const auto &entry) { return entry.first == c; });
        if (it == byServer.end())
            it = byServer.insert(byServer.end(), {c, {}});
        it->second.append({QString(), dataSet->ProviderName, dataSet->commandText(), read.params});
    }
    for (const auto &[c, list] : byServer)
        c->readAhead(list);
}

void SClientDataSet::forgetReads()
{
    if (SDCOMConnection *c = connectionOrNull())
        c->forgetReads();
}

void SClientDataSet::ForgetReads()
{
    forgetReads();
}

} // namespace Usclientdataset
