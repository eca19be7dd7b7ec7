/*
 * Catches whatever escapes the delivery of an event and hands it to the application object's error
 * display, falling back to standard error when that display itself throws.
 */
#include "hostapp/hostapplication.h"

#include "platform/ui/app/application.h"

#include <cstdio>

HostApplication::HostApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentError();
        // False reports the event as not handled.
        return false;
    }
}

void HostApplication::showCurrentError() noexcept
{
    try {
        platform::ui::application().ShowCurrentException();
    } catch (...) {
        // No application object (start-up or shutdown): standard error is all there is.
        std::fputs("Se produjo un error inesperado.\n", stderr);
    }
}
