#pragma once

#include "platform/core/export.h"

#include "platform/db/fielddatalink.h"
#include "platform/ui/controls/control.h"

#include <QGroupBox>
#include <QList>
#include <QStringList>

#include <functional>

class QRadioButton;

namespace platform::db {
class DataSource;
class Field;
} // namespace platform::db

namespace platform::ui {

// A framed group of radio items bound to one field (DataSource and
// DataField). items() are the captions, values() the texts the items store
// in the field, position by position (without values the captions are
// stored). The item whose value equals the field's text is selected; a field
// text that matches no value selects none.
//
// The items fill columns() columns one column after the other, each column
// holding as many items as the first (five items in three columns: two, two
// and one).
//
// Choosing an item (click, or the arrow keys while the group has the focus)
// puts the dataset into edit state and writes the item's value to the field
// at once; when the dataset cannot edit or the field refuses, the selection
// stays as it was (and an error is shown when there was one).
//
// OnChange runs whenever the group's value changes, whether the user chose
// an item or the row or the field changed, and not when it stays the same.
// OnClick runs after the user chose an item.
class VANDRA_EXPORT DBRadioGroup : public Control<QGroupBox>
{
    Q_OBJECT

public:
    explicit DBRadioGroup(QWidget *parent = nullptr);
    ~DBRadioGroup() override;

    platform::db::DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataSource(platform::db::DataSource *source) { m_link.setDataSource(source); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    platform::db::Field *field() const { return m_link.field(); }

    QString caption() const { return title(); }
    void setCaption(const QString &caption) { setTitle(caption); }
    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    QStringList values() const { return m_values; }
    void setValues(const QStringList &values);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The field's text as the group last showed it ("" without a field).
    QString value() const { return m_value; }
    // The selected item, -1 for none.
    int itemIndex() const;
    // The radio button of item `index` (for its caption and place).
    QRadioButton *button(int index) const { return m_buttons.at(index); }

    std::function<void(QObject *Sender)> OnChange;
    std::function<void(QObject *Sender)> OnClick;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString storedValue(int index) const;
    void rebuild();
    void arrange();
    void load();
    void showValue(const QString &value);
    void selectButtons();
    void choose(int index);

    platform::db::FieldDataLink m_link;
    QStringList m_items;
    QStringList m_values;
    QList<QRadioButton *> m_buttons;
    int m_columns = 1;
    bool m_readOnly = false;
    QString m_value;
};

} // namespace platform::ui
