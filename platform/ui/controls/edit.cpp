/*
 * Passes each change of the edit's text on to OnChange, when one is set.
 */
#include "platform/ui/controls/edit.h"

namespace platform::ui {

Edit::Edit(QWidget *parent) : Control<QLineEdit>(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            guarded([this] { OnChange(this); });
    });
}

Edit::~Edit() = default;

} // namespace platform::ui
