/*
 * Carries an exception from guarded() to the user: exceptionMessage() turns it into text and
 * showErrorMessage() passes that to the application object, or to standard error when
 * application() throws. WaitCursor stands apart from this path.
 */
#include "platform/ui/app/guard.h"

#include "platform/core/exception.h"
#include "platform/ui/app/application.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace platform::ui {

QString exceptionMessage(const std::exception_ptr &error) noexcept
{
    try {
        // A null pointer skips the rethrow and ends at the general text below, as does an
        // exception of an unknown type.
        if (error)
            std::rethrow_exception(error);
    } catch (const core::Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Se produjo un error inesperado.");
}

void showErrorMessage(const QString &message) noexcept
{
    try {
        application().ShowMessage(message);
        return;
    } catch (...) {
        // No application object: standard error is all there is.
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so nested objects each take back one entry.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void showErrorMessageLater(QObject *context, const QString &message)
{
    QTimer::singleShot(0, context, [message] { showErrorMessage(message); });
}

} // namespace platform::ui
