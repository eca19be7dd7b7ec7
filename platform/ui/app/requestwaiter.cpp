// The busy pointer, the repainting and the status text while a request of
// the application server is out.
#include "platform/ui/app/requestwaiter.h"

#include "platform/remote/requestwait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>

#include <thread>

namespace platform::ui {

namespace {

struct Display
{
    QPointer<QObject> owner;
    RequestWaiter::StatusDisplay show;
};

QList<Display> &displays()
{
    static QList<Display> all;
    return all;
}

void say(const QString &text)
{
    QList<Display> &all = displays();
    // Displays are not unregistered by hand; those whose owner is gone are dropped here, before
    // each text.
    all.removeIf([](const Display &d) { return d.owner.isNull(); });
    // A copy: a display may go while it shows.
    const QList<Display> now = all;
    // The owner is tested again for each display, since an earlier one in this loop may have
    // destroyed it.
    for (const Display &d : now) {
        if (d.owner)
            d.show(text);
    }
}

// Blocks the caller in stages measured by one clock: an answer after 200 ms shows nothing, one
// after 1 s has shown the busy pointer, and one after 4 s has also had the status text from about
// the third second on.
void waitVisibly(const remote::RequestWait::Request &request, const std::function<bool()> &finished)
{
    QElapsedTimer clock;
    clock.start();
    while (!finished() && clock.elapsed() < RequestWaiter::kBusyAfter.count())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without a GUI application there is no pointer or window to update, so the function returns
    // here even if the answer is still out.
    if (finished() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;

    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    bool said = false;
    // Repaints only: what a key, a click, a timer or a socket would start
    // waits for the answer.
    constexpr QEventLoop::ProcessEventsFlags kRepaintOnly = QEventLoop::ExcludeUserInputEvents |
                                                            QEventLoop::ExcludeSocketNotifiers |
                                                            QEventLoop::X11ExcludeTimers;
    while (!finished()) {
        if (!said && clock.elapsed() >= RequestWaiter::kSayAfter.count()) {
            say(RequestWaiter::text(request.what, request.server));
            said = true;
        }
        QCoreApplication::processEvents(kRepaintOnly);
        // processEvents() returns at once when nothing is pending; without the pause this loop
        // would keep a processor core busy.
        if (!finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a wait that put up a text clears it, so shorter waits leave the status bars alone.
    if (said)
        say(QString());
    QGuiApplication::restoreOverrideCursor();
    // One more pass lets the windows repaint before the caller goes on with the answer.
    QCoreApplication::processEvents(kRepaintOnly);
}

} // namespace

void RequestWaiter::addStatusDisplay(QObject *owner, StatusDisplay display)
{
    displays().append(Display{owner, std::move(display)});
}

QString RequestWaiter::text(const QString &what, const QString &server)
{
    if (server.isEmpty())
        return QStringLiteral("Esperando %1 del servidor de aplicaciones…").arg(what);
    return QStringLiteral("Esperando %1 del servidor de aplicaciones %2…").arg(what, server);
}

void RequestWaiter::install()
{
    remote::RequestWait::setWaiter(waitVisibly);
}

void RequestWaiter::uninstall()
{
    remote::RequestWait::setWaiter({});
}

} // namespace platform::ui
