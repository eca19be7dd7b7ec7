#pragma once

#include "platform/core/export.h"

#include "platform/db/fielddatalink.h"

#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace platform::db {
class DataSource;
class Field;
} // namespace platform::db

namespace platform::ui {

// Binds the text of a line edit to one field of a data source; the edit and
// combo box controls are made of one.
//
// - The edit shows the field's displayText() while the dataset browses, and
//   while it edits or inserts as long as the control does not have the
//   focus; the control being worked in shows the field's text(). It shows
//   it again whenever the row or the field changes (the control's OnChange
//   runs then too).
// - A new text keeps the user's selection: one over the whole text covers
//   the whole new text, the caret at either end stays there, positions the
//   two texts share keep their place, and any other selection covers the
//   whole new text (so a key typed over "$800,00" replaces it when the edit
//   turns to "800" on that key).
// - A user change (a key that changes the text, a paste, a pick from a
//   list) first puts the dataset into edit state; when that fails the
//   change is refused, and an error is shown.
// - The text the user changed goes to the field when the control is left
//   and when the dataset asks for pending text (before a post or a move).
//   A text the field refuses is kept for correction: leaving the control
//   shows the message and brings the focus back; a post fails with it.
// - The edit is read-only while the field cannot take text (calculated and
//   lookup fields, read-only fields, no open dataset) or the control is set
//   read-only; the program can still set the text shown.
// - A text field's size limits the length of the text.
class VANDRA_EXPORT EditBinding final
{
public:
    EditBinding(QWidget *control, QLineEdit *edit);
    EditBinding(const EditBinding &) = delete;
    EditBinding &operator=(const EditBinding &) = delete;
    ~EditBinding();

    platform::db::DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataSource(platform::db::DataSource *source) { m_link.setDataSource(source); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    platform::db::Field *field() const { return m_link.field(); }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // The user changed the text and the field has not received it yet.
    bool modified() const { return m_link.modified(); }

    // A key that changes the text of an edit.
    static bool changesText(const QKeyEvent *event);
    // Whether a key (after the control's OnKeyPress) goes on to the edit:
    // Escape with a pending change drops the change; a key that changes the
    // text, or `picks` an entry from a list, needs the dataset in edit.
    bool acceptKey(const QKeyEvent *event, bool picks);

    // The user is about to change the text: puts the dataset into edit
    // state. False: the change must be refused.
    bool beforeChange();
    // The user picked `text` from a list: shown and pending as if typed
    // (refused, and the field's text shown again, when editing fails).
    void userChose(const QString &text);
    // The control got the focus: while the dataset edits, it shows the
    // editing text.
    void entered();
    // The control lost the focus within its window: writes a pending text.
    // False when the field refused it (the message comes next and the focus
    // goes back to the control).
    bool exited();
    // Drops the user's change and shows the field's text again. Whether
    // there was a change.
    bool revert();

    // Puts a text on screen; by default the edit's setText. A combo box also
    // selects the matching entry of its list.
    std::function<void(const QString &text)> Show;

private:
    void load();
    void left();
    void show(const QString &text);
    void push();
    void updateSettings();
    void edited();

    QWidget *m_control;
    QPointer<QLineEdit> m_edit;
    platform::db::FieldDataLink m_link;
    bool m_readOnly = false;
    bool m_loading = false;
    bool m_active = false; // the focus is here, or the user changed the text here
};

} // namespace platform::ui
