#pragma once

#include <QApplication>

// The host's QApplication: every error that escapes an event handler (a
// control's event, a slot run by it, a module's handler) ends in the error
// display instead of ending the program.
class HostApplication final : public QApplication
{
    Q_OBJECT

public:
    HostApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the exception being handled through the application object's
    // error display; call it only inside a catch block.
    static void showCurrentError() noexcept;
};
