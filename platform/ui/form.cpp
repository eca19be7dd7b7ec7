/*
 * Creates a top-level window that can later become a child, dropping its native window before the
 * parent changes.
 */
#include "platform/ui/form.h"

namespace platform::ui {

Form::Form(QWidget *parent) : QWidget(parent, Qt::Window) {}

Form::~Form() = default;

void Form::embedInto(QWidget *container)
{
    setAttribute(Qt::WA_NativeWindow, false);
    if (testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
    setParent(container, Qt::Widget);
}

} // namespace platform::ui
