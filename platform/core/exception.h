#pragma once

#include "platform/core/export.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform::core {

// Base of every error the suite raises. The message is Spanish text meant for
// the user: the host's error display shows it as it stands.
class VANDRA_EXPORT Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Text that cannot be converted to the requested type ("'abc' no es un valor
// entero válido").
class VANDRA_EXPORT EConvertError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace platform::core
