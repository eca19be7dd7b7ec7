/*
 * Ties a client dataset to the application server: opens fetch their rows, and posted changes are
 * stored, through an SDCOMConnection that connection() looks up when it is needed. An open reaches
 * fetchPacket(), which first takes an answer that LoadTogether() left in m_loaded and otherwise
 * asks the server. A stored change goes through applyChange(), which sends the reads given by
 * readsAlongStore() with it. Reading ahead and forgetting reads use connectionOrNull(), so they
 * skip a dataset without a connection, while opening or storing raises the error.
 */
#include "host/core/Usclientdataset.h"

#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/remote/readcache.h"
#include "platform/remote/remoteerror.h"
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

// The search takes in nested children, since findChildren() is recursive by default, and the first
// match wins.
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
    // Only the first dot splits: "A.B.C" looks in owner A for a component named "B.C".
    const QString componentName = name.mid(dot + 1);
    for (QObject *owner : platform::ui::application().components()) {
        // The first owner of that name decides: if it lacks the component the result is nullptr,
        // and no later owner is tried.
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
    // Without clearing it, an earlier name would still rule in connection(), and RemoteServer()
    // would resolve it again once this object was destroyed.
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
    // The QPointer turns null when the connection it holds is destroyed, so the next call searches
    // again. A search that finds nothing is also repeated at the next call, so a name may be set
    // before its form exists.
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
    // CR LF stands first in the pattern so that it counts as one break. "a\r\nb\n" splits into
    // "a", "b" and "", and the last piece is dropped; "a\n\n" keeps one empty line after "a", and
    // an empty text gives no lines.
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
    // A name that finds nothing is an error even when DataBaseName would lead to a connection. A
    // destroyed object, by contrast, leaves no name behind, so the lookup goes on to DataBaseName.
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

platform::remote::protocol::FetchRequest
SClientDataSet::ReadRequest(const std::function<void(platform::db::Params &)> &set) const
{
    return {QString(), ProviderName, commandText(), paramsWith(set)};
}

void SClientDataSet::LoadTogether(const QStringList &commandTexts)
{
    // Cleared before asking, so that a request that throws, or a server without batches, leaves no
    // answers of an earlier call behind.
    m_loaded.clear();
    const platform::remote::ParamList list = params().toList();
    QList<platform::remote::protocol::FetchRequest> reads;
    for (const QString &text : commandTexts)
        reads.append({QString(), ProviderName, text, list, platform::remote::RowForm::Columns});
    std::optional<QList<platform::remote::FetchOutcome>> outcomes =
        connection()->fetchTogether(reads, FetchWait);
    if (!outcomes)
        return;
    // Answers are paired with their reads by position. A text given twice gets two entries, and
    // each of them serves one open.
    for (qsizetype i = 0; i < reads.size() && i < outcomes->size(); ++i)
        m_loaded.append({platform::remote::ReadCache::key(reads.at(i)), std::move((*outcomes)[i])});
}

platform::remote::DataPacket SClientDataSet::fetchPacket(const QString &commandText,
                                                         const platform::remote::ParamList &params)
{
    if (!m_loaded.isEmpty()) {
        const QString key =
            platform::remote::ReadCache::key({QString(), ProviderName, commandText, params});
        const auto found = std::find_if(m_loaded.begin(), m_loaded.end(),
                                        [&key](const Loaded &l) { return l.key == key; });
        if (found == m_loaded.end()) {
            m_loaded.clear();
        } else {
            platform::remote::FetchOutcome outcome = std::move(found->outcome);
            // The entry goes before its error is rethrown, so trying the same open again does not
            // meet the stored failure. An answer taken here is returned before FreshReads is
            // looked at.
            m_loaded.erase(found);
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            return std::move(outcome.packet);
        }
    }
    // The kept answer has to go before the fetch, which could otherwise be served from it.
    if (FreshReads)
        connection()->forgetRead(ProviderName, commandText, params);
    // The dataset keeps the rows in typed storage: they may come so.
    constexpr auto form = platform::remote::RowForm::Columns;
    if (FetchWait)
        return connection()->fetch(ProviderName, commandText, params, FetchWait, form);
    return connection()->fetch(ProviderName, commandText, params, form);
}

bool SClientDataSet::stampedByServer(const QString &column) const
{
    if (!SAuditFields)
        return false;
    for (const char *audit : {"ACT_USUA", "ACT_HORA", "ACT_ESTA"})
        if (column.compare(QLatin1String(audit), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

platform::remote::DataPacket SClientDataSet::applyChange(const platform::remote::RowChange &change)
{
    SDCOMConnection *c = connection();
    QList<platform::remote::protocol::FetchRequest> along;
    // Reads of datasets on another connection are left out, because the whole list travels with
    // the change to this one server.
    for (const platform::db::ExpectedRead &read : readsAlongStore()) {
        const auto *dataSet = qobject_cast<const SClientDataSet *>(read.dataSet);
        if (dataSet && dataSet->connectionOrNull() == c)
            along.append({QString(), dataSet->ProviderName, dataSet->commandText(), read.params});
    }
    using platform::remote::ErrorCode;
    using platform::remote::RemoteError;
    try {
        return c->apply(ProviderName, SMainTable, SAuditFields, change, along);
    } catch (const RemoteError &refusal) {
        // The server names the key's columns; the user knows their captions.
        if (refusal.code() != ErrorCode::Duplicate || change.current.isEmpty())
            throw;
        QStringList partes;
        for (const platform::db::Field *campo : fields()) {
            if (campo->fieldKind() != platform::db::FieldKind::Data || !campo->inKey())
                continue;
            // Finds the column's place among the change's fields, which is also where its value is
            // read in change.current. A key column the change does not carry leaves i at
            // fields.size(); when there is no value at i, the server's own error goes on
            // unaltered.
            qsizetype i = 0;
            while (i < change.fields.size() &&
                   change.fields.at(i).name.compare(campo->fieldName(), Qt::CaseInsensitive) != 0)
                ++i;
            if (i >= change.current.size())
                throw;
            partes.append(campo->displayLabel() + QLatin1Char(' ') +
                          change.current.at(i).toString());
        }
        if (partes.isEmpty())
            throw;
        // The last part is joined with "y" and the others with commas: "A 1", "B 2" and "C 3" read
        // "A 1, B 2 y C 3", while a single part stands alone.
        const QString ultima = partes.takeLast();
        throw RemoteError(ErrorCode::Duplicate,
                          QStringLiteral("Ya existe un registro con %1.")
                              .arg(partes.isEmpty() ? ultima
                                                    : partes.join(QStringLiteral(", ")) +
                                                          QStringLiteral(" y ") + ultima));
    }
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
        // Reading ahead is only a saving, so a dataset that has no connection now is passed over
        // and raises its error if it is opened.
        if (!c)
            continue;
        auto it = std::find_if(byServer.begin(), byServer.end(),
                               [c](const auto &entry) { return entry.first == c; });
        // The iterator is taken from insert(), because the one find_if() returned may no longer be
        // valid once the list has grown.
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
