#include "platform/ui/forms/geometry.h"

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

} // namespace platform::ui
