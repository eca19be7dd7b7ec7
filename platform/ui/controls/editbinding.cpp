#include "platform/ui/controls/editbinding.h"

#include "platform/db/field.h"
#include "platform/ui/app/guard.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace platform::ui {

using platform::db::Field;

EditBinding::EditBinding(QWidget *control, QLineEdit *edit) : m_control(control), m_edit(edit)
{
    m_link.OnActiveChange = [this] { updateSettings(); };
    m_link.OnDataChange = [this](Field *) { load(); };
    m_link.OnEditingChange = [this] { load(); };
    m_link.OnUpdateData = [this] { push(); };
    QObject::connect(edit, &QLineEdit::textEdited, control, [this] { edited(); });
    updateSettings();
}

EditBinding::~EditBinding()
{
    // The link goes first: nothing must reach the half destroyed control.
    m_link.OnActiveChange = nullptr;
    m_link.OnDataChange = nullptr;
    m_link.OnEditingChange = nullptr;
    m_link.OnUpdateData = nullptr;
}

void EditBinding::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateSettings();
}

bool EditBinding::changesText(const QKeyEvent *event)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
    };
    for (QKeySequence::StandardKey key : editing) {
        if (event->matches(key))
            return true;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool EditBinding::acceptKey(const QKeyEvent *event, bool picks)
{
    if (event->key() == Qt::Key_Escape && revert())
        return false;
    return !(changesText(event) || picks) || beforeChange();
}

bool EditBinding::beforeChange()
{
    if (!m_edit || m_edit->isReadOnly())
        return false;
    // The user works in this control: it shows the editing text from now on.
    const bool wasActive = std::exchange(m_active, true);
    if (m_link.editing()) {
        if (!wasActive && !m_link.modified())
            load();
        return true;
    }
    bool editing = false;
    guarded([&] { editing = m_link.edit(); });
    return editing;
}

void EditBinding::edited()
{
    if (m_loading || !m_edit)
        return;
    if (!m_link.editing()) {
        // A change that came some other way than a key (a paste from the
        // context menu, a drop): edit first, then put the user's text back.
        const QString typed = m_edit->text();
        const int cursor = m_edit->cursorPosition();
        if (!beforeChange()) {
            load();
            return;
        }
        m_loading = true;
        m_edit->setText(typed);
        m_edit->setCursorPosition(cursor);
        m_loading = false;
    }
    m_link.setModified();
}

void EditBinding::userChose(const QString &text)
{
    // The value the field holds already is no change (an editable combo box
    // reports its text as chosen when the focus leaves it).
    if (const Field *field = m_link.field(); field && !m_link.modified() && field->text() == text)
        return;
    if (!beforeChange()) {
        load();
        return;
    }
    show(text);
    m_link.setModified();
}

void EditBinding::entered()
{
    m_active = true;
    if (!m_link.modified())
        load();
}

bool EditBinding::exited()
{
    if (!m_link.modified() || !m_link.field()) {
        left();
        return true;
    }
    try {
        push(); // the field's change shows its text again and clears modified
        left();
        return true;
    } catch (...) {
        const QString message = exceptionMessage(std::current_exception());
        QTimer::singleShot(0, m_control, [control = m_control, edit = m_edit] {
            control->setFocus(Qt::OtherFocusReason);
            if (edit)
                edit->selectAll();
        });
        showErrorMessageLater(m_control, message);
        return false;
    }
}

bool EditBinding::revert()
{
    if (!m_link.modified())
        return false;
    m_link.reset();
    if (m_edit)
        m_edit->selectAll();
    return true;
}

void EditBinding::left()
{
    m_active = false;
    if (!m_link.modified())
        load();
}

void EditBinding::load()
{
    const Field *field = m_link.field();
    // Only the control being worked in shows the editing text; the others
    // show the value as it is read (an amount in currency format).
    const bool editingText = m_link.editing() && (m_active || m_control->hasFocus());
    show(!field ? QString() : editingText ? field->text() : field->displayText());
}

namespace {

// Where a position of `from` falls in `to`, the same value in another form
// (the shown text and the editing text): the end stays the end, a position
// within a start both share stays, one within an end both share keeps its
// distance from the end; -1 when none holds, as in the middle of
// "$1.234,50" against "1234,5".
int carriedPosition(const QString &from, const QString &to, int position)
{
    if (position >= from.size())
        return int(to.size());
    const qsizetype shortest = std::min(from.size(), to.size());
    qsizetype start = 0;
    while (start < shortest && from.at(start) == to.at(start))
        ++start;
    if (position <= start)
        return position;
    qsizetype end = 0;
    while (end < shortest - start && from.at(from.size() - 1 - end) == to.at(to.size() - 1 - end))
        ++end;
    const qsizetype fromEnd = from.size() - position;
    return fromEnd <= end ? int(to.size() - fromEnd) : -1;
}

} // namespace

void EditBinding::show(const QString &text)
{
    if (!m_edit)
        return;
    // setText drops the selection and puts the caret at the end. The user
    // who selected the shown text and types expects the key to replace it
    // when the edit turns to the editing text on that key.
    const QString before = m_edit->text();
    const bool selected = m_edit->hasSelectedText();
    const int from = selected ? m_edit->selectionStart() : m_edit->cursorPosition();
    const int to = selected ? m_edit->selectionEnd() : from;
    {
        m_loading = true;
        const auto done = qScopeGuard([this] { m_loading = false; });
        if (Show)
            Show(text);
        else if (before != text)
            m_edit->setText(text);
    }
    const QString after = m_edit->text();
    if (after == before)
        return;
    const int start = carriedPosition(before, after, from);
    const int end = carriedPosition(before, after, to);
    if (selected) {
        // A selection that cannot be carried over covers the whole text: the
        // user meant to replace the value.
        if (start < 0 || end < 0 || start >= end)
            m_edit->selectAll();
        else
            m_edit->setSelection(start, end - start);
    } else if (start >= 0) {
        m_edit->setCursorPosition(start);
    }
}

void EditBinding::push()
{
    if (Field *field = m_link.field(); field && m_edit)
        field->setText(m_edit->text());
}

void EditBinding::updateSettings()
{
    if (!m_edit)
        return;
    m_edit->setReadOnly(m_readOnly || !m_link.canModify());
    const Field *field = m_link.field();
    const bool text = field && isTextType(field->dataType());
    m_edit->setMaxLength(text && field->size() > 0 ? field->size() : 32767);
}

} // namespace platform::ui
