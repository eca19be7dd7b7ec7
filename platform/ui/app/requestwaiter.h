#pragma once

#include "platform/core/export.h"

#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace platform::ui {

// How a window waits for the application server (platform::remote::
// RequestWait): a quick answer is waited for without running anything, as
// a plain call would; once a request is out for kBusyAfter the pointer turns
// busy and the windows keep repainting (no key, click or timer is handled
// meanwhile, so nothing else can start); once it is out for kSayAfter the
// status displays say what it waits for and on which server. Both go when
// the answer comes. The application object installs it.
class VANDRA_EXPORT RequestWaiter final
{
public:
    static constexpr std::chrono::milliseconds kBusyAfter{300};
    static constexpr std::chrono::milliseconds kSayAfter{3000};

    // A window's status bar: shows `text`; an empty text puts back what it
    // showed before.
    using StatusDisplay = std::function<void(const QString &text)>;
    // Shows the waits of requests for as long as `owner` lives.
    static void addStatusDisplay(QObject *owner, StatusDisplay display);

    // The text of a long wait ("Esperando la lectura de DtsPNmParpu en el
    // servidor de aplicaciones https://host:8443…").
    static QString text(const QString &what, const QString &server);

    static void install();
    static void uninstall();
};

} // namespace platform::ui
