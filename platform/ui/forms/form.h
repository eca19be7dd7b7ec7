#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QObject>
#include <QWidget>

class QCloseEvent;

#include <functional>

namespace platform::ui {

// A window of the program. A derived class creates its components in its
// constructor (the design data) and binds its handlers there; OnCreate runs
// once the form-creation service of the application has made the form
// reachable through the caller's reference (Application::CreateForm).
class VANDRA_EXPORT Form : public QWidget, public core::Component
{
    Q_OBJECT

public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    // Makes the form an ordinary child widget of `container`, as a host does
    // when it embeds a module's window: the form gives up its own native
    // window first, so it is drawn and sized as part of the container.
    void embedInto(QWidget *container);

    // Asks OnCloseQuery whether the form may close now; true when unset.
    // A host calls it before it closes the window that embeds the form.
    bool CloseQuery();

    // What a host may run on a form without knowing its controls: the form
    // states its commands by role; an unset role is an empty function.
    enum class CommandRole { Print };
    void setCommand(CommandRole role, std::function<void()> command);
    std::function<void()> command(CommandRole role) const;

    std::function<void(QObject *Sender)> OnCreate;
    // Sets CanClose (true on entry) to false to keep the form open.
    std::function<void(QObject *Sender, bool &CanClose)> OnCloseQuery;

protected:
    // Closing the form on its own asks CloseQuery too.
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_printCommand;
};

} // namespace platform::ui
