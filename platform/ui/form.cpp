#include "platform/ui/form.h"

namespace platform::ui {

Form::Form(QWidget *parent) : QWidget(parent, Qt::Window) {}

Form::~Form() = default;

} // namespace platform::ui
