#pragma once

#include "platform/core/export.h"

#include "appserver/db/databasemessage.h"
#include "platform/core/exception.h"

#include <QSqlError>

namespace appserver {

// A statement the database refused or could not run. The message is Spanish
// and says what to do (databaseMessage); the driver's text, which never holds
// bound values, stays in error() and the server's log.
class VANDRA_EXPORT SqlFailure final : public platform::core::Exception
{
public:
    SqlFailure(const QString &what, QSqlError error)
        : Exception(databaseMessage(what, error)), m_error(std::move(error))
    {
    }

    const QSqlError &error() const noexcept { return m_error; }

private:
    QSqlError m_error;
};

} // namespace appserver
