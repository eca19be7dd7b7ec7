/*
 * Shows a field's text as a choice among radio buttons and writes the stored value of a chosen
 * item back. m_value holds the text last shown, and the checked button is derived from it rather
 * than kept separately. Clicks and arrow keys go through choose(), which sets the field; the
 * link's data change then calls load(), which updates m_value and the buttons.
 */
#include "platform/ui/controls/dbradiogroup.h"

#include "platform/db/field.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace platform::ui {

using platform::db::Field;

DBRadioGroup::DBRadioGroup(QWidget *parent) : Control<QGroupBox>(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_link.OnDataChange = [this](Field *) { load(); };
}

DBRadioGroup::~DBRadioGroup()
{
    // The callback captures this, so it is cleared before the members are destroyed.
    m_link.OnDataChange = nullptr;
}

void DBRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void DBRadioGroup::setValues(const QStringList &values)
{
    m_values = values;
    // Only the mapping changes: m_value stays, another button may match it, and OnChange does not
    // run.
    selectButtons();
}

void DBRadioGroup::setColumns(int columns)
{
    // At least one column, because arrange() divides by this number.
    m_columns = qMax(1, columns);
    arrange();
}

QString DBRadioGroup::storedValue(int index) const
{
    // Items beyond the end of the values store their own caption: items A, B, C with values 1, 2
    // store 1, 2 and C.
    return index < m_values.size() ? m_values.at(index) : m_items.at(index);
}

int DBRadioGroup::itemIndex() const
{
    // When two items store the same value, the first one is selected.
    for (int i = 0; i < m_items.size(); ++i) {
        if (storedValue(i) == m_value)
            return i;
    }
    return -1;
}

void DBRadioGroup::rebuild()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto *button = new QRadioButton(m_items.at(i), this);
        // The group is the tab stop; its buttons only show the choice.
        button->setFocusPolicy(Qt::NoFocus);
        // Qt refuses to uncheck the checked button of an exclusive group, and selectButtons must
        // be able to show no choice at all.
        button->setAutoExclusive(false);
        connect(button, &QRadioButton::clicked, this, [this, i] {
            if (focusPolicy() & Qt::ClickFocus)
                setFocus(Qt::MouseFocusReason);
            choose(i);
        });
        button->show();
        m_buttons.append(button);
    }
    arrange();
    selectButtons();
}

void DBRadioGroup::arrange()
{
    const int count = int(m_buttons.size());
    if (count == 0)
        return;
    // Below the caption's line, inside the frame; equal columns and rows.
    const int left = 8;
    const int top = fontMetrics().height() + 1;
    // Rounded up, and filled column by column: 5 items in 2 columns give 3 per column, so items 0
    // to 2 stand left and 3 and 4 right.
    const int perColumn = (count + m_columns - 1) / m_columns;
    const int columnWidth = qMax(1, (width() - left - 2) / m_columns);
    // The lower bound keeps each row at least one pixel high. With 80 free pixels and 3 rows, a
    // row gets 26 and half of the 2 left over becomes an offset of 1.
    const int free = qMax(perColumn, height() - top - 4);
    const int rowHeight = free / perColumn;
    const int offset = (free % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        const int column = i / perColumn;
        const int row = i % perColumn;
        m_buttons.at(i)->setGeometry(left + column * columnWidth, top + offset + row * rowHeight,
                                     columnWidth, rowHeight);
    }
    update();
}

void DBRadioGroup::load()
{
    const Field *field = m_link.field();
    showValue(field ? field->text() : QString());
}

void DBRadioGroup::showValue(const QString &value)
{
    if (value == m_value) {
        // An unchanged value runs no OnChange, but the buttons are still set again.
        selectButtons();
        return;
    }
    m_value = value;
    selectButtons();
    if (OnChange)
        OnChange(this);
}

void DBRadioGroup::selectButtons()
{
    const int selected = itemIndex();
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == selected);
    update();
}

void DBRadioGroup::choose(int index)
{
    bool chosen = false;
    if (index != itemIndex()) {
        guarded([&] {
            // edit() comes last, so a read-only group or field does not ask the dataset to start
            // editing.
            if (m_readOnly || !m_link.canModify() || !m_link.edit())
                return;
            m_link.field()->setText(storedValue(index)); // shown through the field's change
            chosen = true;
        });
    }
    // A click has already toggled the button by itself; this puts the checks back to m_value, also
    // after a refusal or an error.
    selectButtons();
    if (chosen && OnClick)
        guarded([this] { OnClick(this); });
}

void DBRadioGroup::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_buttons.size());
    const int current = itemIndex();
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        // Without a choice either direction starts at item 0. From item 0, going up gives -1,
        // which the range check below drops, so the choice does not wrap.
        target = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        target = current < 0 ? 0 : current + 1;
        break;
    default:
        Control<QGroupBox>::keyPressEvent(event);
        return;
    }
    event->accept();
    if (target >= 0 && target < count)
        choose(target);
}

void DBRadioGroup::paintEvent(QPaintEvent *event)
{
    QGroupBox::paintEvent(event);
    if (!hasFocus() || m_buttons.isEmpty())
        return;
    // With no choice the frame goes around the first button, the one an arrow key would pick.
    const int focused = qMax(0, itemIndex());
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = m_buttons.at(focused)->geometry();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void DBRadioGroup::focusInEvent(QFocusEvent *event)
{
    Control<QGroupBox>::focusInEvent(event);
    update();
}

void DBRadioGroup::focusOutEvent(QFocusEvent *event)
{
    Control<QGroupBox>::focusOutEvent(event);
    update();
}

void DBRadioGroup::changeEvent(QEvent *event)
{
    Control<QGroupBox>::changeEvent(event);
    // The top margin depends on the font's height.
    if (event->type() == QEvent::FontChange)
        arrange();
}

void DBRadioGroup::resizeEvent(QResizeEvent *event)
{
    Control<QGroupBox>::resizeEvent(event);
    arrange();
}

} // namespace platform::ui
