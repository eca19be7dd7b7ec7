#pragma once

#include "platform/core/exception.h"

#include <QSqlError>

namespace appserver {

// A statement the database refused or could not run. The message is Spanish
// and holds the driver's text, never bound values.
class SqlFailure final : public platform::core::Exception
{
public:
    SqlFailure(const QString &what, QSqlError error)
        : Exception(
              QStringLiteral("Error de la base de datos al %1: %2")
                  .arg(what, error.databaseText().isEmpty() ? error.text() : error.databaseText())),
          m_error(std::move(error))
    {
    }

    const QSqlError &error() const noexcept { return m_error; }

private:
    QSqlError m_error;
};

} // namespace appserver
