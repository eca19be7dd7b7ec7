#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/boundedit.h"
#include "platform/ui/controls/edit.h"

namespace platform::ui {

// An edit bound to one field (DataSource and DataField); how it shows,
// takes and writes the text is EditBinding's. OnChange runs after every
// change of the text, typed or shown because the row or the field changed.
// Escape drops a change the field has not received yet.
class VANDRA_EXPORT DBEdit : public BoundEdit<Edit>
{
    Q_OBJECT

public:
    explicit DBEdit(QWidget *parent = nullptr);
    ~DBEdit() override;
};

} // namespace platform::ui
