#include "appserver/service/changeids.h"

#include "appserver/db/database.h"
#include "appserver/db/databasemessage.h"
#include "appserver/db/sqlfailure.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace appserver {

using platform::remote::DataPacket;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A stored row recorded by the change's statement: {"storedRow":ROW}, ROW
// as the database wrote it (a packet's text never begins so).
const QLatin1String kRowPrefix("{\"storedRow\":");

} // namespace

ChangeIds::ChangeIds(Database &db) : m_db(db) {}

QString ChangeIds::notRecordedSql()
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM app_change WHERE change_id = ?)");
}

QString ChangeIds::Record::sql(const QString &answerSql) const
{
    return QStringLiteral("c AS (INSERT INTO app_change (change_id, account, created, answer) "
                          "SELECT ?, ?, ?, %1 FROM w)")
        .arg(answerSql);
}

QVariantList ChangeIds::Record::binds() const
{
    return {id, account, created};
}

QString ChangeIds::rowAnswerSql(const QString &rowJsonSql)
{
    return QStringLiteral("CONCAT('%1', %2, '}')").arg(kRowPrefix, rowJsonSql);
}

QString ChangeIds::packetAnswer(const DataPacket &packet)
{
    return QString::fromUtf8(
        QJsonDocument(platform::remote::wire::encodePacket(packet)).toJson(QJsonDocument::Compact));
}

std::optional<DataPacket> ChangeIds::storeInTransaction(const QString &id, const QString &account,
                                                        const Work &work)
{
    Transaction transaction(m_db);
    DataPacket stored = work.store();
    // The record goes after the write, with the answer it gave. A record of
    // the same identifier that another request is writing now is waited
    // for; once there, this one is not written.
    QSqlQuery record = m_db.exec(
        QStringLiteral("INSERT INTO app_change (change_id, account, created, answer) VALUES (?, "
                       "?, ?, ?) ON CONFLICT (change_id) DO NOTHING RETURNING change_id"),
        {id, account, now(), packetAnswer(stored)},
        QStringLiteral("guardar el identificador del cambio"));
    const bool written = record.next();
    while (record.next()) {
    }
    record.finish();
    if (!written)
        return std::nullopt;
    transaction.commit();
    return stored;
}

DataPacket ChangeIds::once(const QString &id, const QString &account, const Work &work)
{
    // A repeat may be refused for what its first store did (the row it
    // changed, the key it took, the identifier it recorded meanwhile): no
    // failure for the log once the first answer is found.
    HeldFailureLog held;
    std::exception_ptr refusal;
    std::optional<SqlFailure> failure;
    bool conflict = false;
    try {
        std::optional<DataPacket> stored = work.storeRecorded
                                               ? work.storeRecorded(Record{id, account, now()})
                                               : storeInTransaction(id, account, work);
        if (stored)
            return *std::move(stored);
    } catch (const SqlFailure &e) {
        failure = e;
        refusal = std::current_exception();
    } catch (const RemoteError &e) {
        refusal = std::current_exception();
        // Not found: what else may be in the way is for explain().
        conflict = e.code() == ErrorCode::Conflict;
    }
    // Nothing of this request stayed. The identifier's record says whether
    // the change was stored before.
    if (const std::optional<Recorded> first = recorded(id)) {
        held.drop();
        // An identifier is its change's own; another account's is not its
        // to read.
        if (first->account.compare(account, Qt::CaseInsensitive) != 0) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("El identificador del cambio ya fue usado por otra "
                                             "cuenta; repita el cambio."));
        }
        if (first->answer.startsWith(kRowPrefix) && work.answerOfRow) {
            return work.answerOfRow(
                first->answer.mid(kRowPrefix.size(), first->answer.size() - kRowPrefix.size() - 1));
        }
        return platform::remote::wire::decodePacket(
            QJsonDocument::fromJson(first->answer.toUtf8()).object());
    }
    if (!refusal) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("No se encontró la respuesta del cambio ya guardado."));
    }
    if (failure || conflict)
        work.explain(failure ? &*failure : nullptr);
    std::rethrow_exception(refusal);
}

std::optional<ChangeIds::Recorded> ChangeIds::recorded(const QString &id)
{
    QSqlQuery first =
        m_db.exec(QStringLiteral("SELECT account, answer FROM app_change WHERE change_id = ?"),
                  {id}, QStringLiteral("leer la respuesta del cambio"));
    if (!first.next())
        return std::nullopt;
    Recorded r{first.value(0).toString(), first.value(1).toString()};
    first.finish();
    return r;
}

void ChangeIds::forgetOlderThan(std::chrono::seconds age)
{
    m_db.exec(QStringLiteral("DELETE FROM app_change WHERE created < ?"),
              {now() - qint64(age.count())}, QStringLiteral("olvidar los cambios antiguos"));
}

} // namespace appserver
