/*
 * Constructs and destroys an edit whose field handling lives in BoundEdit.
 */
#include "platform/ui/controls/dbedit.h"

namespace platform::ui {

DBEdit::DBEdit(QWidget *parent) : BoundEdit<Edit>(parent) {}

DBEdit::~DBEdit() = default;

} // namespace platform::ui
