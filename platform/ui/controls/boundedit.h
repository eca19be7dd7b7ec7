#pragma once

#include "platform/ui/controls/editbinding.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <optional>
#include <type_traits>

namespace platform::db {
class DataSource;
class Field;
} // namespace platform::db

namespace platform::ui {

// An edit or a combo box (`Base`: Edit or ComboBox) bound to one field
// (DataSource and DataField) through an EditBinding: the binding decides on
// each key before the Qt control sees it, and writes the text when the
// control is left (a refused text keeps the focus there and skips OnExit).
template <class Base> class BoundEdit : public Base
{
public:
    explicit BoundEdit(QWidget *parent = nullptr) : Base(parent), m_binding(this, edit()) {}

    platform::db::DataSource *dataSource() const { return m_binding.dataSource(); }
    void setDataSource(platform::db::DataSource *source) { m_binding.setDataSource(source); }
    QString dataField() const { return m_binding.dataField(); }
    void setDataField(const QString &name) { m_binding.setDataField(name); }
    // The bound field while the data source's dataset is open, else nullptr.
    platform::db::Field *field() const { return m_binding.field(); }

    // The control's own setting; the edit is also read-only while the field
    // cannot take text (the QLineEdit's isReadOnly tells the effective state).
    bool isReadOnly() const { return m_binding.readOnly(); }
    void setReadOnly(bool readOnly) { m_binding.setReadOnly(readOnly); }

protected:
    // A key with which the control picks an entry from a list.
    virtual bool picksFromList(const QKeyEvent *) const { return false; }

    void keyPressEvent(QKeyEvent *event) override
    {
        std::optional<QKeyEvent> replaced;
        QKeyEvent *key = this->keyPressed(event, replaced);
        if (!key)
            return;
        if (!m_binding.acceptKey(key, picksFromList(key))) {
            event->accept(); // refused: the text stays as it is
            return;
        }
        Base::QtBase::keyPressEvent(key);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        Base::focusInEvent(event);
        m_binding.entered();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        if (this->withinWindow(event) && !m_binding.exited()) {
            Base::QtBase::focusOutEvent(event); // the user goes on correcting
            return;
        }
        Base::focusOutEvent(event);
    }

    EditBinding m_binding;

private:
    QLineEdit *edit()
    {
        if constexpr (std::is_base_of_v<QLineEdit, Base>)
            return this;
        else
            return this->lineEdit();
    }
};

} // namespace platform::ui
