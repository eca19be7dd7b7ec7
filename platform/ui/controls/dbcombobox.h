#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/boundedit.h"
#include "platform/ui/controls/combobox.h"

namespace platform::ui {

// An editable drop-down bound to one field (DataSource and DataField). Its
// edit follows the rules of EditBinding; picking an entry of the list is a
// change like typing it. The list (items()) only offers texts: the user may
// type one that is not in it. It stays an editable drop-down.
class VANDRA_EXPORT DBComboBox : public BoundEdit<ComboBox>
{
    Q_OBJECT

public:
    explicit DBComboBox(QWidget *parent = nullptr);
    ~DBComboBox() override;

protected:
    bool picksFromList(const QKeyEvent *event) const override;
    void wheelEvent(QWheelEvent *event) override;
    void showPopup() override;

private:
    void showText(const QString &text);
};

} // namespace platform::ui
