#pragma once

#include <QList>

class QWidget;

namespace platform::ui {

// Sets the order in which Tab visits the controls of a window: the
// controls in the order listed. Tab passes over a control that is disabled,
// hidden, or not a tab stop, as it always does.
void setTabOrder(const QList<QWidget *> &controls);

// Whether Tab stops at the control; it can still be clicked into.
void setTabStop(QWidget *control, bool tabStop);
bool isTabStop(const QWidget *control);

} // namespace platform::ui
