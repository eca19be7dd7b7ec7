/*
 * Creates, fills and reads the grid's cell editors, and colours its rows and the focused cell.
 * createEditor picks the widget, stamps it with its column and hands it to the grid, which then
 * hears of user edits through editorEdited. The column and the modified flag live on the editor as
 * dynamic properties, so the static helpers need nothing from the delegate. The flag also keeps
 * setEditorData from overwriting typed text.
 */
#include "platform/ui/controls/grid/dbgriddelegate.h"

#include "platform/db/field.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/grid/dbgridmodel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

namespace platform::ui {

using platform::db::Field;
using platform::db::FieldKind;

namespace {
constexpr char kModified[] = "platform.ui.modified";
constexpr char kColumn[] = "platform.ui.column";
} // namespace

DBGridDelegate::DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

DBGridDelegate::~DBGridDelegate() = default;

QWidget *DBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const Field *field = m_grid->gridModel()->field(index.column());
    if (!field)
        return nullptr;
    QWidget *editor = nullptr;
    const QStringList choices = m_grid->pickList(index.column());
    if (field->fieldKind() == FieldKind::Lookup || !choices.isEmpty()) {
        auto *combo = new QComboBox(parent);
        // A lookup cell takes only the lookup's values; a pick list only
        // suggests texts.
        const bool free = field->fieldKind() != FieldKind::Lookup;
        combo->setEditable(free);
        combo->addItems(choices);
        if (free) {
            combo->setInsertPolicy(QComboBox::NoInsert);
            // An editable combo completes typed text by default, so a typed prefix could turn into
            // a listed text; without a completer the text stays as typed.
            combo->setCompleter(nullptr);
            connect(combo->lineEdit(), &QLineEdit::textEdited, m_grid,
                    [grid = m_grid, combo] { grid->editorEdited(combo); });
        }
        // Neither activated nor textEdited fires for changes made by code, so filling the editor
        // in setEditorData does not count as a user edit.
        connect(combo, &QComboBox::activated, m_grid,
                [grid = m_grid, combo] { grid->editorEdited(combo); });
        editor = combo;
    } else {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        // A size of 0 sets no limit here; a size of 20 stops the typing at 20 characters.
        if (isTextType(field->dataType()) && field->size() > 0)
            edit->setMaxLength(field->size());
        connect(edit, &QLineEdit::textEdited, m_grid,
                [grid = m_grid, edit] { grid->editorEdited(edit); });
        editor = edit;
    }
    // Set before editorCreated, so the grid can already ask editorColumn there.
    editor->setProperty(kColumn, index.column());
    m_grid->editorCreated(editor);
    return editor;
}

void DBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (isModified(editor))
        return; // what the user typed stays
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // A text not in the list gives -1, which deselects and also empties an editable combo's
        // line, so setEditText has to come last.
        const int found = combo->findText(text);
        combo->setCurrentIndex(found);
        if (combo->isEditable())
            combo->setEditText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(text);
    }
}

void DBGridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

QString DBGridDelegate::editorText(const QWidget *editor)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->currentText();
    if (const auto *edit = qobject_cast<const QLineEdit *>(editor))
        return edit->text();
    return {};
}

int DBGridDelegate::editorColumn(const QWidget *editor)
{
    const QVariant column = editor->property(kColumn);
    // Without the property toInt() would give 0, the first column, so -1 stands for a widget that
    // carries none.
    return column.isValid() ? column.toInt() : -1;
}

bool DBGridDelegate::isModified(const QWidget *editor)
{
    // A fresh editor has no such property, and the invalid value reads as false.
    return editor->property(kModified).toBool();
}

void DBGridDelegate::setModified(QWidget *editor, bool modified)
{
    editor->setProperty(kModified, modified);
}

void DBGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QColor row = m_grid->rowColor(index.row());
    if (row.isValid())
        option->backgroundBrush = row;
    if (option->state & QStyle::State_Selected) {
        const QColor focus = m_grid->focusColor();
        if (focus.isValid()) {
            // Both colour groups are set, so the focused cell keeps its colour while the window is
            // inactive.
            option->palette.setColor(QPalette::Active, QPalette::Highlight, focus);
            option->palette.setColor(QPalette::Inactive, QPalette::Highlight, focus);
        }
    }
}

bool DBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // A message box or a pop-up taking the focus is not the user leaving the
    // cell: the editor stays open and nothing is written.
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
    }
    // The base filter handles the remaining events; an ordinary loss of focus commits and closes
    // the editor there.
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace platform::ui
