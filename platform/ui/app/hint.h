#pragma once

#include "platform/core/export.h"

#include <QString>

class QWidget;

namespace platform::ui {

// Hints (tool tips) are shown only where a control says so. A control's own
// ShowHint decides when it has one; otherwise (ParentShowHint, the default)
// it shows hints when its parent does, up to the window, which shows none
// unless it was told to. Setting ShowHint makes a control stop following its
// parent. The controls of this library keep to this; setHint on a plain Qt
// widget only sets its tool tip.
VANDRA_EXPORT void setHint(QWidget *control, const QString &hint);
VANDRA_EXPORT QString hint(const QWidget *control);
VANDRA_EXPORT void setShowHint(QWidget *control, bool show);
VANDRA_EXPORT void setParentShowHint(QWidget *control, bool follow);
VANDRA_EXPORT bool parentShowHint(const QWidget *control);
// Whether a hint of this control would be shown now.
VANDRA_EXPORT bool showsHint(const QWidget *control);

} // namespace platform::ui
