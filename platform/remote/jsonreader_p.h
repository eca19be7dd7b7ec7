#pragma once

// Reading the JSON objects a peer sent (protocol.cpp, wire*.cpp); not part of
// the folder's interface.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace platform::remote {

// Every missing or mistyped member raises RemoteError(BadRequest) with a
// Spanish message: "<what is read> mal formad...: <detail>.".
class JsonReader final
{
public:
    // `context` opens every message: "Solicitud mal formada", "Datos mal formados".
    explicit JsonReader(QString context) : m_context(std::move(context)) {}

    [[noreturn]] void malformed(const QString &detail) const;

    // The text member `key`; an absent optional one is empty.
    QString text(const QJsonObject &object, const QString &key, bool required = true) const;
    // `value` as an object or a list; `what` names it in the message.
    QJsonObject object(const QJsonValue &value, const QString &what) const;
    QJsonArray array(const QJsonValue &value, const QString &what) const;

private:
    QString m_context;
};

} // namespace platform::remote
