#pragma once

#include "platform/core/export.h"

class QWidget;

namespace platform::ui {

enum class ModalResult {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7
};

// Shows a window modally (blocking the program's other windows) and returns
// once it closes: with the result given to setModalResult, or Cancel when
// it was closed any other way. A QDialog runs its own exec().
VANDRA_EXPORT ModalResult showModal(QWidget *window);

// Gives a window its modal result. While the window is shown by showModal,
// a result other than None closes it as soon as the event being handled is
// over (unless it was set back to None meanwhile); otherwise the result is
// only kept.
VANDRA_EXPORT void setModalResult(QWidget *window, ModalResult result);
VANDRA_EXPORT ModalResult modalResult(const QWidget *window);

} // namespace platform::ui
