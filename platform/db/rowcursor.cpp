/*
 * Reads a dataset by row number, with the row being edited or inserted laid over the stored rows.
 * RowCursor forwards to the DataSet methods here, which hold the numbering rules. Without a
 * dataset it reports no rows and null values, but a lookup by field name throws.
 */
#include "platform/db/rowcursor.h"

#include "platform/db/dataset_p.h"
#include "platform/db/field.h"

#include "platform/core/exception.h"

namespace platform::db {

// ---- the rows as a dataset shows them ---------------------------------------

int DataSet::shownRowCount() const
{
    if (!isActive())
        return 0;
    // The row being inserted is not in m_rows yet, so it is counted separately.
    return int(m_rows.rowCount()) + (m_state == DataSetState::Insert ? 1 : 0);
}

int DataSet::shownCurrentRow() const
{
    if (!isActive())
        return -1;
    return m_state == DataSetState::Insert ? m_insertAt : m_current;
}

QVariant DataSet::shownValue(int row, const Field *field) const
{
    if (!isActive() || !field || field->dataSet() != this || field->m_slot < 0 || row < 0)
        return {};
    const QVariantList *values = nullptr;
    // An insert shifts later rows down by one. With three stored rows and m_insertAt 1, shown row
    // 1 is pending, and shown row 2 reads stored row 1.
    if (m_state == DataSetState::Insert) {
        if (row == m_insertAt)
            values = &m_pending;
        else
            row = row < m_insertAt ? row : row - 1;
    } else if (m_state == DataSetState::Edit && row == m_current) {
        values = &m_pending;
    }
    if (!values) {
        // From here row is an index into m_rows, no longer a shown position.
        if (row >= m_rows.rowCount())
            return {};
        // Calculated and lookup values must be computed for this row before they are read.
        if (field->m_kind != FieldKind::Data)
            ensureCalculated(row);
        return storedOrComputed(row, field);
    }
    return field->m_slot < values->size() ? values->at(field->m_slot) : QVariant();
}

// ---- cursor -------------------------------------------------------------------

RowCursor::RowCursor(const DataSet *dataSet) : m_dataSet(dataSet) {}

int RowCursor::rowCount() const
{
    return m_dataSet ? m_dataSet->shownRowCount() : 0;
}

int RowCursor::currentRow() const
{
    return m_dataSet ? m_dataSet->shownCurrentRow() : -1;
}

QVariant RowCursor::value(int row, const Field *field) const
{
    return m_dataSet ? m_dataSet->shownValue(row, field) : QVariant();
}

QVariant RowCursor::value(int row, const QString &fieldName) const
{
    if (!m_dataSet)
        throw core::Exception(QStringLiteral("Campo '%1' no encontrado").arg(fieldName));
    return value(row, m_dataSet->fieldByName(fieldName));
}

bool RowCursor::isNull(int row, const Field *field) const
{
    return isNullValue(value(row, field));
}

QString RowCursor::displayText(int row, const Field *field) const
{
    return field ? field->displayTextOf(value(row, field)) : QString();
}

QByteArray RowCursor::blob(int row, const Field *field) const
{
    return value(row, field).toByteArray();
}

} // namespace platform::db
