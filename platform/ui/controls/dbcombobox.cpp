/*
 * Joins the list of a combo box to its field binding: the field's text arrives through showText,
 * and an entry the user picks goes to the binding as a change.
 */
#include "platform/ui/controls/dbcombobox.h"

#include <QLineEdit>
#include <QWheelEvent>

namespace platform::ui {

DBComboBox::DBComboBox(QWidget *parent) : BoundEdit<ComboBox>(parent)
{
    m_binding.Show = [this](const QString &text) { showText(text); };
    connect(this, &QComboBox::activated, this,
            [this](int index) { m_binding.userChose(itemText(index)); });
}

DBComboBox::~DBComboBox() = default;

void DBComboBox::showText(const QString &text)
{
    const int index = findText(text);
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
    // Covers a text missing from the list, and a current entry whose text was altered in the edit.
    if (currentText() != text)
        setEditText(text);
}

bool DBComboBox::picksFromList(const QKeyEvent *event) const
{
    if (event->modifiers() & Qt::AltModifier)
        return false; // Alt+Down opens the list
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

void DBComboBox::wheelEvent(QWheelEvent *event)
{
    // The wheel would pick entries without the dataset knowing.
    event->ignore();
}

void DBComboBox::showPopup()
{
    // While the edit is read-only the list stays shut too, so no entry can be picked from it.
    if (lineEdit()->isReadOnly())
        return;
    QComboBox::showPopup();
}

} // namespace platform::ui
