/*
 * Gives a window a veto on closing, a command its host can run, and a way into another widget.
 * Closing the form itself and a host's direct question both pass through CloseQuery, so they get
 * the same answer.
 */
#include "platform/ui/forms/form.h"

#include "platform/ui/app/guard.h"

#include <QCloseEvent>

namespace platform::ui {

Form::Form(QWidget *parent) : QWidget(parent, Qt::Window) {}

Form::~Form() = default;

void Form::embedInto(QWidget *container)
{
    // Cleared before destroy, so that the form does not ask for a native window of its own again.
    setAttribute(Qt::WA_NativeWindow, false);
    if (testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
    setParent(container, Qt::Widget);
}

void Form::setCommand(CommandRole role, std::function<void()> command)
{
    switch (role) {
    case CommandRole::Print:
        m_printCommand = std::move(command);
        break;
    }
}

std::function<void()> Form::command(CommandRole role) const
{
    switch (role) {
    case CommandRole::Print:
        return m_printCommand;
    }
    return {};
}

bool Form::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) {
        // A handler that fails keeps the form open: nothing is lost unasked.
        canClose = false;
        guarded([&] {
            // The handler's answer is copied out only after it returns, so one that fails halfway
            // cannot leave the form closable.
            bool answer = true;
            OnCloseQuery(this, answer);
            canClose = answer;
        });
    }
    return canClose;
}

void Form::closeEvent(QCloseEvent *event)
{
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

} // namespace platform::ui
