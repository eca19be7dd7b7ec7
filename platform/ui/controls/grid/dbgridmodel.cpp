/*
 * Presents the dataset's rows to Qt's views without storing any cell value. rebind resolves
 * columns to fields and counts the rows inside a model reset, while rowsChanged and rowChanged
 * announce smaller changes; data() then reads each cell through a cursor taken from the link.
 * m_rows is the row count the views have been told, so it changes only between the begin and end
 * calls. m_shown and m_fields run in parallel, one entry per shown column. An error while reading
 * a cell is queued and shown later.
 */
#include "platform/ui/controls/grid/dbgridmodel.h"

#include "platform/db/dataset.h"
#include "platform/db/datasetlink.h"
#include "platform/db/field.h"
#include "platform/db/rowcursor.h"
#include "platform/ui/app/application.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstdio>

namespace platform::ui {

using platform::db::DataSetState;
using platform::db::Field;
using platform::db::FieldKind;
using platform::db::FieldType;

namespace {

// The values index the three-pixmap cache in rowMark, so another mark needs a larger array.
enum class Mark { Browse, Edit, Insert };

// The mark of the current row in the vertical header, drawn once.
QPixmap rowMark(Mark mark)
{
    static QPixmap cache[3];
    QPixmap &pixmap = cache[int(mark)];
    if (!pixmap.isNull())
        return pixmap;
    pixmap = QPixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(Qt::black);
    switch (mark) {
    case Mark::Browse: { // a triangle pointing at the row
        QPainterPath path;
        path.moveTo(2.5, 1.5);
        path.lineTo(8.0, 5.0);
        path.lineTo(2.5, 8.5);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case Mark::Edit: // a text cursor
        painter.drawLine(QPointF(5, 1), QPointF(5, 9));
        painter.drawLine(QPointF(3, 1), QPointF(7, 1));
        painter.drawLine(QPointF(3, 9), QPointF(7, 9));
        break;
    case Mark::Insert: // an asterisk
        painter.drawLine(QPointF(5, 1), QPointF(5, 9));
        painter.drawLine(QPointF(1.5, 3), QPointF(8.5, 7));
        painter.drawLine(QPointF(1.5, 7), QPointF(8.5, 3));
        break;
    }
    return pixmap;
}

bool isNumeric(const Field *field)
{
    switch (field->dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

// The link is not owned and must outlive the model. The table stays empty until setColumns or
// rebind runs.
DBGridModel::DBGridModel(const platform::db::DataSetLink *link, QObject *parent)
    : QAbstractTableModel(parent), m_link(link)
{
}

DBGridModel::~DBGridModel() = default;

void DBGridModel::setColumns(const QList<DBGridColumn> &columns)
{
    m_columns = columns;
    rebind();
}

void DBGridModel::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    // Editability shows only through flags(), which has no signal of its own, so all cells are
    // announced as changed. Without rows or columns there is no valid index to announce.
    if (m_rows > 0 && !m_shown.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_shown.size()) - 1));
}

Field *DBGridModel::field(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).data() : nullptr;
}

// Changes the column count, so it must run inside a model reset. With the dataset closed, columns
// that were set stay with null fields, keeping their titles over empty cells; with none set, no
// column is left.
void DBGridModel::resolve()
{
    m_shown = m_columns;
    m_fields.clear();
    const platform::db::DataSet *set = m_link->active() ? m_link->dataSet() : nullptr;
    if (m_shown.isEmpty() && set) {
        for (Field *field : set->fields()) {
            if (field->isVisible())
                m_shown.append(DBGridColumn(field->fieldName(), QString(), 0));
        }
    }
    // A name without a field still adds a null entry; skipping it would shift the later fields
    // under the wrong columns.
    for (const DBGridColumn &column : std::as_const(m_shown))
        m_fields.append(set ? set->findField(column.FieldName) : nullptr);
}

void DBGridModel::rebind()
{
    beginResetModel();
    resolve();
    const platform::db::RowCursor shown = m_link->rows();
    m_rows = shown.rowCount();
    m_markedRow = shown.currentRow();
    endResetModel();
}

void DBGridModel::rowsChanged()
{
    const platform::db::RowCursor shown = m_link->rows();
    const int rows = shown.rowCount();
    // The difference is announced at the end, wherever the dataset really changed: going from 5 to
    // 8 rows inserts rows 5 to 7, and deleting the third of 10 records removes row 9. The
    // dataChanged below then refreshes the shifted contents. A reset would also drop the view's
    // selection.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (m_rows > 0 && !m_shown.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_shown.size()) - 1));
    const int previous = m_markedRow;
    m_markedRow = shown.currentRow();
    // The old row needs a repaint only if it still exists and lost the mark.
    if (previous >= 0 && previous < m_rows && previous != m_markedRow)
        Q_EMIT markChanged(previous);
    // Announced even when the row is the same, because its mark may have changed, say from browse
    // to edit.
    if (m_markedRow >= 0)
        Q_EMIT markChanged(m_markedRow);
}

void DBGridModel::rowChanged(int row)
{
    if (row >= 0 && row < m_rows && !m_shown.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_shown.size()) - 1));
}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    const Field *column = field(index.column());
    if (!column || index.row() >= m_rows)
        return {};
    const platform::db::RowCursor shown = m_link->rows();
    switch (role) {
    case Qt::DisplayRole: {
        // Captions are looked up by the display text, so their keys must match what the cell
        // shows, not the editing text.
        const QString text = cellText(shown, index.row(), column);
        const QMap<QString, QString> &captions = m_shown.at(index.column()).Captions;
        const auto caption = captions.constFind(text);
        return caption == captions.cend() ? text : text + QStringLiteral(" - ") + *caption;
    }
    case Qt::EditRole:
        // text() takes no row and so can answer only for the current one; other rows give their
        // display text.
        return index.row() == shown.currentRow() ? column->text()
                                                 : cellText(shown, index.row(), column);
    case Qt::TextAlignmentRole:
        return int((isNumeric(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QString DBGridModel::cellText(const platform::db::RowCursor &shown, int row,
                              const Field *column) const
{
    try {
        return shown.displayText(row, column);
    } catch (...) {
        // A row's calculated fields that fail while the view paints stay
        // empty (the dataset does not compute them again); the error must not
        // unwind through the paint, so it is shown once the paint is over.
        reportLater(std::current_exception());
        return {};
    }
}

void DBGridModel::reportLater(std::exception_ptr error) const
{
    if (m_errorPending)
        return; // one message for the rows of one paint
    m_errorPending = true;
    // Queued on the model, so the call is dropped if the model is destroyed first; the captured
    // exception_ptr keeps the error alive until then.
    QMetaObject::invokeMethod(
        const_cast<DBGridModel *>(this),
        [this, error] {
            // Cleared before the message shows, so a failure in a later paint can queue its own.
            m_errorPending = false;
            try {
                std::rethrow_exception(error);
            } catch (...) {
                // An error from showing the message must not escape into Qt's event loop, so
                // stderr is the last resort.
                try {
                    application().ShowCurrentException();
                } catch (...) {
                    std::fputs("Se produjo un error al calcular una fila.\n", stderr);
                }
            }
        },
        Qt::QueuedConnection);
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return QString();
        // Without a current row the cursor gives -1, which matches no section, so no mark is
        // drawn.
        if (role == Qt::DecorationRole && section == m_link->rows().currentRow()) {
            const platform::db::DataSet *set = m_link->dataSet();
            const DataSetState state = set ? set->state() : DataSetState::Inactive;
            return rowMark(state == DataSetState::Insert ? Mark::Insert
                           : state == DataSetState::Edit ? Mark::Edit
                                                         : Mark::Browse);
        }
        return {};
    }
    if (role != Qt::DisplayRole || section < 0 || section >= m_shown.size())
        return {};
    const DBGridColumn &column = m_shown.at(section);
    if (!column.Title.isEmpty())
        return column.Title;
    if (const Field *f = field(section))
        return f->displayLabel();
    return column.FieldName;
}

// A lookup cell is editable only if every key can be written: with the keys "A; B", a read-only B
// blocks the cell even when A can change. Spaces around a name are trimmed.
bool DBGridModel::canEdit(const Field *field) const
{
    if (m_readOnly || !field)
        return false;
    if (field->fieldKind() != FieldKind::Lookup)
        return field->canModify();
    // A lookup cell edits the row's key fields.
    const platform::db::DataSet *set = field->dataSet();
    const QStringList keys = field->keyFields().split(u';', Qt::SkipEmptyParts);
    if (keys.isEmpty() || !field->lookupDataSet())
        return false;
    for (const QString &key : keys) {
        const Field *keyField = set->findField(key.trimmed());
        if (!keyField || !keyField->canModify())
            return false;
    }
    return true;
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Depends on the column alone, so this flag does not restrict editing to the current row.
    if (canEdit(field(index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace platform::ui
