#pragma once

#include "platform/core/export.h"

#include <QList>

class QWidget;

namespace platform::ui {

// Sets the order in which Tab visits the controls of a window: the
// controls in the order listed. Tab passes over a control that is disabled,
// hidden, or not a tab stop, as it always does.
VANDRA_EXPORT void setTabOrder(const QList<QWidget *> &controls);

// Whether Tab stops at the control; it can still be clicked into.
VANDRA_EXPORT void setTabStop(QWidget *control, bool tabStop);
VANDRA_EXPORT bool isTabStop(const QWidget *control);

} // namespace platform::ui
