#pragma once

#include "platform/core/export.h"

#include <QString>

#include <exception>
#include <utility>

class QObject;

namespace platform::ui {

// Qt calls the controls' event handlers and slots; an exception must not
// unwind through Qt's own frames. Where a user action (a key, a click, a
// choice) starts an operation of ours or a program's handler, the control
// runs it through guarded(): an exception then ends the action and its
// message reaches the application's error display, as the host's display
// of errors would show it.

// The message of an exception (the Spanish text of ours, what() otherwise).
VANDRA_EXPORT QString exceptionMessage(const std::exception_ptr &error) noexcept;

// Shows the message through the application's error display (standard
// error when there is no application object). Never throws.
VANDRA_EXPORT void showErrorMessage(const QString &message) noexcept;

// Shows the message once control is back in the event loop, after what the
// caller is doing now (a change of focus, a commit of a grid cell) is over.
// Nothing happens when `context` is gone by then.
VANDRA_EXPORT void showErrorMessageLater(QObject *context, const QString &message);

// Runs `action`; an exception is shown and swallowed. Returns whether the
// action completed.
template <class Action> bool guarded(Action &&action) noexcept
{
    try {
        std::forward<Action>(action)();
        return true;
    } catch (...) {
        showErrorMessage(exceptionMessage(std::current_exception()));
        return false;
    }
}

// The wait cursor while an object of this class lives, restored however the
// scope ends.
class VANDRA_EXPORT WaitCursor final
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace platform::ui
