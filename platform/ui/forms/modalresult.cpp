/*
 * Runs a window modally and carries its result in a dynamic property, so any QWidget can take part
 * without a special base class. setModalResult stores the result and queues the closing; showModal
 * waits in a dialog's exec or in a local event loop, then reads the property.
 */
#include "platform/ui/forms/modalresult.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {

constexpr char kResult[] = "platform.ui.modalResult";
constexpr char kRunning[] = "platform.ui.modalRunning";

// Ends the loop when the window hides, whatever hid it.
class HideWatcher final : public QObject
{
public:
    explicit HideWatcher(QEventLoop *loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The hide is the single signal that ends the wait, whether it came from setModalResult,
        // the user or other code.
        if (event->type() == QEvent::Hide && static_cast<QWidget *>(watched)->isWindow())
            m_loop->quit();
        return false;
    }

private:
    QEventLoop *m_loop;
};

} // namespace

ModalResult modalResult(const QWidget *window)
{
    // A window that was never given a result yields 0, which is None.
    return ModalResult(window->property(kResult).toInt());
}

void setModalResult(QWidget *window, ModalResult result)
{
    window->setProperty(kResult, int(result));
    if (result == ModalResult::None)
        return;
    // The window closes once the event being handled is over, so the rest
    // of a handler still runs and may take the result back.
    QTimer::singleShot(0, window, [window] {
        // Read again because a later call may have changed the result. The window is the timer's
        // context, so nothing runs once it is deleted.
        const ModalResult now = modalResult(window);
        if (now == ModalResult::None)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialog->done(int(now));
        else if (window->property(kRunning).toBool())
            window->hide();
    });
}

ModalResult showModal(QWidget *window)
{
    // Clears what an earlier showing left behind.
    window->setProperty(kResult, int(ModalResult::None));
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        const int code = dialog->exec();
        const ModalResult result = modalResult(window);
        if (result != ModalResult::None)
            return result;
        // Reached when the dialog closed without setModalResult, for example through accept() or
        // reject().
        return code == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
    }
    QPointer<QWidget> guard(window);
    const Qt::WindowModality modality = window->windowModality();
    window->setWindowModality(Qt::ApplicationModal);
    window->setProperty(kRunning, true);
    QEventLoop loop;
    HideWatcher watcher(&loop);
    window->installEventFilter(&watcher);
    window->show();
    // A window hidden again during show() has already sent its quit to a loop not yet running;
    // exec would then wait with nothing to end it.
    if (window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    // A handler may have deleted the window while the loop ran, so it must not be touched before
    // this test.
    if (!guard)
        return ModalResult::Cancel;
    window->removeEventFilter(&watcher);
    window->setProperty(kRunning, false);
    window->setWindowModality(modality);
    const ModalResult result = modalResult(window);
    return result == ModalResult::None ? ModalResult::Cancel : result;
}

} // namespace platform::ui
