#include "platform/ui/forms/geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform::ui {

void setBounds(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

void setPosition(QWidget *control, int left, int top)
{
    control->move(left, top);
}

void setClientSize(QWidget *window, int width, int height)
{
    window->resize(width, height);
}

void resizeWithinScreen(QWidget *window, int width, int height)
{
    QSize size(width, height);
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(size);
        return;
    }
    // The frame a window manager adds is known only once the window shows:
    // room for a usual title bar and border.
    const QRect area = screen->availableGeometry();
    size = size.boundedTo(area.size() - QSize(16, 48));
    window->resize(size);
    window->move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + qMax(0, (area.height() - size.height()) / 2 - 16));
}

} // namespace platform::ui
