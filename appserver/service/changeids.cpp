#include "appserver/service/changeids.h"

#include "appserver/db/database.h"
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

} // namespace

ChangeIds::ChangeIds(Database &db) : m_db(db) {}

DataPacket ChangeIds::once(const QString &id, const QString &account, const Work &work)
{
    std::exception_ptr refusal;
    std::optional<SqlFailure> failure;
    bool conflict = false;
    {
        Transaction transaction(m_db);
        try {
            DataPacket stored = work.store();
            // The record goes after the write, with the answer it gave. A
            // record of the same identifier that another request is writing
            // now is waited for; once there, this one is not written.
            QSqlQuery record = m_db.exec(
                QStringLiteral("INSERT INTO app_change (change_id, account, created, answer) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT (change_id) DO NOTHING RETURNING "
                               "change_id"),
                {id, account, now(),
                 QString::fromUtf8(QJsonDocument(platform::remote::wire::encodePacket(stored))
                                       .toJson(QJsonDocument::Compact))},
                QStringLiteral("guardar el identificador del cambio"));
            const bool recorded = record.next();
            while (record.next()) {
            }
            record.finish();
            if (recorded) {
                transaction.commit();
                return stored;
            }
        } catch (const SqlFailure &e) {
            failure = e;
            refusal = std::current_exception();
        } catch (const RemoteError &e) {
            refusal = std::current_exception();
            // Not found: what else may be in the way is for explain().
            conflict = e.code() == ErrorCode::Conflict;
        }
    }
    // Undone. A refusal may be what the first store of this change left
    // (the row it changed, the key it took): then that one is the answer.
    if (std::optional<DataPacket> first = firstAnswer(id, account))
        return *std::move(first);
    if (!refusal) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("No se encontró la respuesta del cambio ya guardado."));
    }
    if (failure || conflict)
        work.explain(failure ? &*failure : nullptr);
    std::rethrow_exception(refusal);
}

std::optional<DataPacket> ChangeIds::firstAnswer(const QString &id, const QString &account)
{
    QSqlQuery first =
        m_db.exec(QStringLiteral("SELECT account, answer FROM app_change WHERE change_id = ?"),
                  {id}, QStringLiteral("leer la respuesta del cambio"));
    if (!first.next())
        return std::nullopt;
    const QString owner = first.value(0).toString();
    const QByteArray answer = first.value(1).toString().toUtf8();
    first.finish();
    // An identifier is its change's own; another account's is not its to
    // read.
    if (owner.compare(account, Qt::CaseInsensitive) != 0) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El identificador del cambio ya fue usado por otra "
                                         "cuenta; repita el cambio."));
    }
    return platform::remote::wire::decodePacket(QJsonDocument::fromJson(answer).object());
}

void ChangeIds::forgetOlderThan(std::chrono::seconds age)
{
    m_db.exec(QStringLiteral("DELETE FROM app_change WHERE created < ?"),
              {now() - qint64(age.count())}, QStringLiteral("olvidar los cambios antiguos"));
}

} // namespace appserver
