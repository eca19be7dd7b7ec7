#pragma once

#include "platform/core/export.h"

#include "platform/db/dataset.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace platform::db {

class Field;

// Reads the rows of a dataset by index, without moving its current row and
// without firing any event: what a grid paints, a report prints or a
// lookup list shows.
//
// The rows are the ones a grid shows, counted from 0: the stored rows, with
// the pending new row at its place while the dataset inserts, and the
// pending values for the row being edited. Calculated and lookup fields
// give the values computed for each row. A cursor over no dataset, or over
// a closed one, has no rows; a row outside the rows, or a field of another
// dataset, reads as null. The cursor is a cheap value: it holds only a
// guarded pointer to the dataset, so it may outlive it (and then has no
// rows).
class VANDRA_EXPORT RowCursor final
{
public:
    RowCursor() = default;
    explicit RowCursor(const DataSet *dataSet);

    const DataSet *dataSet() const { return m_dataSet.data(); }

    int rowCount() const;
    // The dataset's current row among the rows (the pending new row while
    // inserting); -1 without rows.
    int currentRow() const;

    QVariant value(int row, const Field *field) const;
    // The field named `fieldName` (letter case aside); raises
    // platform::core::Exception "Campo 'X' no encontrado" when absent.
    QVariant value(int row, const QString &fieldName) const;
    bool isNull(int row, const Field *field) const;
    // The text the field shows for the row's value (display format).
    QString displayText(int row, const Field *field) const;
    // The bytes of a blob field's value; empty when null.
    QByteArray blob(int row, const Field *field) const;

private:
    QPointer<const DataSet> m_dataSet;
};

} // namespace platform::db
