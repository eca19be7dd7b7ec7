/*
 * Feeds the signals of a Qt combo box into OnChange and OnClick and keeps the shown text across
 * changes of the list. While the box is editable its line edit reports the changes, otherwise the
 * current index does.
 */
#include "platform/ui/controls/combobox.h"

#include <QLineEdit>

namespace platform::ui {

ComboBox::ComboBox(QWidget *parent) : Control<QComboBox>(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    attachEdit();
    // An editable box reports through the textChanged connection of attachEdit; the test keeps one
    // pick from running OnChange twice.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!isEditable() && OnChange)
            guarded([this] { OnChange(this); });
    });
    connect(this, &QComboBox::activated, this, [this] {
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
}

ComboBox::~ComboBox() = default;

void ComboBox::setDropDownList(bool list)
{
    if (list == !isEditable())
        return;
    setEditable(!list);
    // Qt destroys the line edit when the box stops being editable, so the way back needs a new
    // connection.
    if (!list)
        attachEdit();
}

void ComboBox::attachEdit()
{
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            guarded([this] { OnChange(this); });
    });
}

QStringList ComboBox::items() const
{
    QStringList list;
    list.reserve(count());
    for (int i = 0; i < count(); ++i)
        list.append(itemText(i));
    return list;
}

void ComboBox::setItems(const QStringList &items)
{
    const QString shown = currentText();
    clear();
    addItems(items);
    if (isEditable()) {
        // The entry of the shown text becomes current, so that the box does
        // not take the text for a new choice when the focus leaves it.
        setCurrentIndex(findText(shown));
        setEditText(shown);
    }
}

void ComboBox::setText(const QString &text)
{
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // A text that is not in the list gives -1, which clears the choice.
    setCurrentIndex(findText(text));
}

} // namespace platform::ui
