/*
 * Forwards a data link's notifications to callbacks that may be left unset, and exposes the linked
 * dataset's rows through a cursor.
 */
#include "platform/db/datasetlink.h"

#include "platform/db/field.h"

namespace platform::db {

RowCursor DataSetLink::rows() const
{
    return active() ? RowCursor(dataSet()) : RowCursor();
}

void DataSetLink::moveTo(int row)
{
    const RowCursor shown = rows();
    // The cursor counts rows from 0 and setRecNo from 1, so row 4 is passed as 5.
    if (DataSet *set = dataSet();
        set && row >= 0 && row < shown.rowCount() && row != shown.currentRow())
        set->setRecNo(row + 1);
}

void DataSetLink::activeChanged()
{
    if (OnActiveChange)
        OnActiveChange();
}

void DataSetLink::stateChanged()
{
    if (OnStateChange)
        OnStateChange();
}

void DataSetLink::dataChanged(Field *field)
{
    if (OnDataChange)
        OnDataChange(field);
}

void DataSetLink::updateData()
{
    if (OnUpdateData)
        OnUpdateData();
}

} // namespace platform::db
