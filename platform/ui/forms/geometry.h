#pragma once

#include "platform/core/export.h"

class QWidget;

namespace platform::ui {

// Places written as forms design them: left, top, width and height in
// pixels at 96 pixels per inch. Those are Qt's device-independent pixels;
// a screen of higher density scales them through its device pixel ratio,
// so the numbers of a design go in unchanged.
VANDRA_EXPORT void setBounds(QWidget *control, int left, int top, int width, int height);
// Moves a control and keeps its size.
VANDRA_EXPORT void setPosition(QWidget *control, int left, int top);
// The size of a window's client area (the window's own size, without frame).
VANDRA_EXPORT void setClientSize(QWidget *window, int width, int height);
// A window's first size: the size asked for, made smaller where the screen's
// available area (less room for a window frame) is smaller, and centred there.
VANDRA_EXPORT void resizeWithinScreen(QWidget *window, int width, int height);

} // namespace platform::ui
