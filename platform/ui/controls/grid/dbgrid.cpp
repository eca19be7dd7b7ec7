/*
 * Shows a dataset's rows in a table view and keeps the current cell and the dataset's current row
 * in step. Events of m_link refresh the model and then move the cell through followDataSet(); a
 * cell chosen by the user moves the dataset through currentChanged(), and m_following stops the
 * echo between the two. Typed text waits in the open editor, marked modified, until commitData()
 * or the link's OnUpdateData passes it to writeEditor(). When commitData() meets an error,
 * m_refused holds the editor open until a queued call returns the focus to it.
 */
#include "platform/ui/controls/grid/dbgrid.h"

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/controls/grid/dbgriddelegate.h"
#include "platform/ui/controls/grid/dbgridmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace platform::ui {

using platform::db::DataSet;
using platform::db::Field;
using platform::db::FieldKind;
using platform::db::FieldType;

namespace {

// Splits a list such as "A; B;" into A and B; writeEditor() pairs two such lists by position.
QStringList names(const QString &list)
{
    QStringList result = list.split(u';', Qt::SkipEmptyParts);
    for (QString &name : result)
        name = name.trimmed();
    return result;
}

} // namespace

DBGrid::DBGrid(QWidget *parent)
    : Control<QTableView>(parent), m_model(new DBGridModel(&m_link, this)),
      m_delegate(new DBGridDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(false);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([&] { sortByColumn(column); }); });
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(14);
    updateRowHeight();

    connect(m_model, &DBGridModel::markChanged, this, &DBGrid::repaintMark);
    m_link.OnActiveChange = [this] { activeChanged(); };
    m_link.OnStateChange = [this] {
        m_model->rowsChanged();
        followDataSet();
    };
    m_link.OnDataChange = [this](Field *field) { linkDataChanged(field); };
    m_link.OnUpdateData = [this] {
        if (m_editor && DBGridDelegate::isModified(m_editor))
            writeEditor(m_editor); // a refused text raises here and the post fails
    };
}

DBGrid::~DBGrid()
{
    // The callbacks capture this, so they are cleared before the members go: an event of the link
    // during destruction then finds nothing to call.
    m_link.OnActiveChange = nullptr;
    m_link.OnStateChange = nullptr;
    m_link.OnDataChange = nullptr;
    m_link.OnUpdateData = nullptr;
}

void DBGrid::setDataSource(platform::db::DataSource *source)
{
    m_link.setDataSource(source);
}

QList<DBGridColumn> DBGrid::columns() const
{
    return m_model->columns();
}

void DBGrid::setColumns(const QList<DBGridColumn> &columns)
{
    m_model->setColumns(columns);
    applyColumns();
    followDataSet();
}

Field *DBGrid::columnField(int column) const
{
    return m_model->field(column);
}

QFont DBGrid::titleFont() const
{
    return horizontalHeader()->font();
}

void DBGrid::setTitleFont(const QFont &font)
{
    horizontalHeader()->setFont(font);
}

void DBGrid::setTitleColor(const Color &color)
{
    setFontColor(horizontalHeader(), color);
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_model->setReadOnly(readOnly);
    // Turning read-only off restores the triggers the constructor set, so the two lists must stay
    // alike.
    setEditTriggers(readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
}

bool DBGrid::showIndicator() const
{
    // isHidden() reads the header's own setting; isVisible() would also be false while the grid
    // itself is not on screen.
    return !verticalHeader()->isHidden();
}

void DBGrid::setShowIndicator(bool show)
{
    verticalHeader()->setVisible(show);
}

bool DBGrid::showTitles() const
{
    return !horizontalHeader()->isHidden();
}

void DBGrid::setShowTitles(bool show)
{
    horizontalHeader()->setVisible(show);
}

QColor DBGrid::rowColor(int) const
{
    return {};
}

QColor DBGrid::focusColor() const
{
    return {};
}

QStringList DBGrid::pickList(int column) const
{
    const Field *field = m_model->field(column);
    if (!field || field->fieldKind() != FieldKind::Lookup) {
        const auto &shown = m_model->shownColumns();
        return column >= 0 && column < shown.size() ? shown.at(column).PickList : QStringList();
    }
    // The lookup dataset's result values, in its order, each once.
    QStringList values;
    const DataSet *lookup = field->lookupDataSet();
    const Field *result =
        lookup && lookup->isActive() ? lookup->findField(field->lookupResultField()) : nullptr;
    if (!result)
        return values;
    const platform::db::RowCursor rows(lookup);
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString text = rows.displayText(row, result);
        if (!values.contains(text))
            values.append(text);
    }
    return values;
}

// The order matters: default widths are taken from the model's fields, so the model is rebound
// first, and followDataSet() needs the hidden columns settled to pick a visible cell.
void DBGrid::activeChanged()
{
    m_model->rebind();
    applyColumns();
    followDataSet();
}

// A given field limits the refresh to the current row; null refreshes all rows.
void DBGrid::linkDataChanged(Field *field)
{
    if (field)
        m_model->rowChanged(m_link.rows().currentRow());
    else
        m_model->rowsChanged();
    followDataSet();
}

void DBGrid::applyColumns()
{
    const auto &shown = m_model->shownColumns();
    for (int i = 0; i < shown.size(); ++i) {
        const DBGridColumn &column = shown.at(i);
        setColumnWidth(i, column.Width > 0 ? column.Width : defaultWidth(i));
        setColumnHidden(i, !column.Visible);
    }
}

// Width in pixels for a column without a Width of its own. A String field of size 50 is cut to 30
// characters; with a "0" 7 pixels wide that makes 30 * 7 + 8 = 218, or the title's width if that
// is larger. A text field without a size counts as 20 characters.
int DBGrid::defaultWidth(int column) const
{
    const Field *field = m_model->field(column);
    int characters = 10;
    if (field) {
        switch (field->dataType()) {
        case FieldType::String:
        case FieldType::FixedChar:
            characters = field->size() > 0 ? qMin(field->size(), 30) : 20;
            break;
        case FieldType::DateTime:
            characters = 18;
            break;
        default:
            break;
        }
    }
    const QFontMetrics metrics(font());
    // The title as the header draws it: its text with the style's margins.
    return qMax(metrics.horizontalAdvance(u'0') * characters + 8,
                horizontalHeader()->sectionSizeHint(column));
}

void DBGrid::updateRowHeight()
{
    const int height = fontMetrics().height() + 4;
    // The style's minimum section size could exceed the row height of a small font, so it is
    // lowered to 8 pixels at most.
    verticalHeader()->setMinimumSectionSize(qMin(height, 8));
    verticalHeader()->setDefaultSectionSize(height);
}

void DBGrid::changeEvent(QEvent *event)
{
    Control<QTableView>::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void DBGrid::repaintMark(int row)
{
    QHeaderView *header = verticalHeader();
    if (header->isHidden())
        return;
    header->viewport()->update(0, header->sectionViewportPosition(row), header->viewport()->width(),
                               header->sectionSize(row));
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    Control<QTableView>::resizeEvent(event);
    // A grid laid out anew after its titles changed (a lookup's titles
    // arrive once its rows are open).
    fitTitles();
}

// Only widens, and only columns without a set Width: one the user dragged wider keeps its size,
// while one dragged below its default returns to it at the next resize.
void DBGrid::fitTitles()
{
    const auto &shown = m_model->shownColumns();
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i).Width > 0)
            continue;
        if (const int wanted = defaultWidth(i); columnWidth(i) < wanted)
            setColumnWidth(i, wanted);
    }
}

void DBGrid::sortByColumn(int column)
{
    platform::db::DataSet *rows = m_link.dataSet();
    Field *field = m_model->field(column);
    if (!rows || !rows->isActive() || !field)
        return;
    // The first click on a field sorts ascending, the second descending, the third ascending
    // again; a click on another field starts with ascending.
    m_sortedDescending = m_sortedBy == field && !m_sortedDescending;
    m_sortedBy = field;
    rows->sortRows(field, m_sortedDescending);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, m_sortedDescending ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);
}

// setCurrentIndex() calls currentChanged() before it returns; the flag tells it that the grid made
// this move, so the dataset is not asked to move too.
void DBGrid::showRow(const QModelIndex &index)
{
    m_following = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_following = false;
}

void DBGrid::followDataSet()
{
    const int row = m_link.rows().currentRow();
    if (row < 0 || m_model->columnCount() == 0)
        return;
    // The user's column is kept when the row changes. If there is none or it is hidden, the first
    // visible one is taken: with columns 0 and 1 of four hidden, that is 2. The search ends at the
    // last column even when that is hidden as well.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        column = 0;
        while (column < m_model->columnCount() - 1 && isColumnHidden(column))
            ++column;
    }
    const QModelIndex index = m_model->index(row, column);
    if (index == currentIndex())
        return;
    showRow(index);
    scrollTo(index);
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base closes (and so commits) an editor left open on `previous`.
    Control<QTableView>::currentChanged(current, previous);
    if (m_following)
        return;
    // Tested after the base call because that call can itself reach commitData() and refuse().
    // Going back through showRow() leaves the dataset where it is.
    if (m_refused) {
        showRow(previous); // the refused text stays in its cell
        return;
    }
    if (!current.isValid() || current.row() == m_link.rows().currentRow())
        return;
    // The view has already moved to the new row here. If the dataset does not follow,
    // followDataSet() below takes the cell back to the row the dataset is on.
    try {
        m_link.moveTo(current.row());
    } catch (...) {
        showErrorMessageLater(this, exceptionMessage(std::current_exception()));
    }
    followDataSet(); // wherever the dataset is now
}

void DBGrid::editorCreated(QWidget *editor)
{
    m_editor = editor;
}

void DBGrid::editorEdited(QWidget *editor)
{
    if (DBGridDelegate::isModified(editor))
        return;
    // Marked first: entering edit state refreshes the row, and the editor
    // must keep what the user typed.
    DBGridDelegate::setModified(editor, true);
    if (m_link.editing())
        return;
    bool editing = false;
    guarded([&] { editing = m_link.edit(); });
    // The mark is taken off before closing, so that a commit on the way finds no text to write.
    if (!editing) {
        DBGridDelegate::setModified(editor, false);
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

// Errors are left to the caller: commitData() turns them into a refused editor. The modified mark
// is cleared last, so a text that raised still counts as pending.
void DBGrid::writeEditor(QWidget *editor)
{
    Field *field = m_model->field(DBGridDelegate::editorColumn(editor));
    if (!field || !m_link.edit())
        return;
    const QString text = DBGridDelegate::editorText(editor);
    if (field->fieldKind() == FieldKind::Lookup) {
        // The row's key fields take the key of the lookup row with this result.
        DataSet *set = field->dataSet();
        const DataSet *lookup = field->lookupDataSet();
        const QStringList keys = names(field->keyFields());
        const QStringList lookupKeys = names(field->lookupKeyFields());
        // With key fields "A;B" and lookup key fields "X;Y", A receives the found row's X and B
        // its Y. An empty text sets the keys to null, and a name without a partner in the other
        // list is passed over.
        for (int i = 0; i < keys.size() && i < lookupKeys.size(); ++i) {
            const QVariant key =
                text.isEmpty() || !lookup
                    ? QVariant()
                    : lookup->lookup(field->lookupResultField(), text, lookupKeys.at(i));
            set->fieldByName(keys.at(i))->setValue(key);
        }
    } else {
        field->setText(text);
    }
    DBGridDelegate::setModified(editor, false);
}

void DBGrid::refuse(QWidget *editor, const QString &message)
{
    m_refused = editor;
    // Deferred to the event loop, because the commit may run in the middle of a focus or cell
    // change that would take the focus away again.
    QTimer::singleShot(0, this, [this, message] {
        if (QWidget *refused = m_refused.data()) {
            // Cleared before the focus returns: from here on the editor can be committed and
            // closed again, so a corrected text gets through.
            m_refused = nullptr;
            refused->setFocus(Qt::OtherFocusReason);
            if (auto *edit = qobject_cast<QLineEdit *>(refused))
                edit->selectAll();
        }
        showErrorMessage(message);
    });
}

// Replaces the view's own commit, which would go through the delegate to the model. An editor the
// user did not change writes nothing, so just opening and leaving a cell does not put the dataset
// into edit state.
void DBGrid::commitData(QWidget *editor)
{
    if (editor == m_refused || !DBGridDelegate::isModified(editor))
        return;
    try {
        writeEditor(editor);
    } catch (...) {
        refuse(editor, exceptionMessage(std::current_exception()));
    }
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == m_refused)
        return; // kept open for correction
    // Dropped before the base closes the editor, so OnUpdateData no longer writes from it.
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    // While a cell editor is open Escape is not taken here; otherwise it cancels the dataset's
    // edit, and with no edit under way it goes on to the base.
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState &&
        m_link.editing()) {
        if (DataSet *set = m_link.dataSet())
            guarded([set] { set->cancel(); });
        event->accept();
        return;
    }
    Control<QTableView>::keyPressEvent(event);
}

void DBGrid::keyboardSearch(const QString &)
{
    // Typing in the grid edits a cell or does nothing; it never jumps to
    // another row.
}

} // namespace platform::ui
