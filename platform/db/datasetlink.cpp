#include "platform/db/datasetlink.h"

#include "platform/db/field.h"

namespace platform::db {

int DataSetLink::rowCount() const
{
    DataSet *set = dataSet();
    return active() && set ? set->viewRowCount() : 0;
}

int DataSetLink::currentRow() const
{
    DataSet *set = dataSet();
    return active() && set ? set->viewCurrentRow() : -1;
}

QVariant DataSetLink::value(int row, const Field *field) const
{
    DataSet *set = dataSet();
    return active() && set ? set->viewValue(row, field) : QVariant();
}

QString DataSetLink::displayText(int row, const Field *field) const
{
    return field ? field->displayTextOf(value(row, field)) : QString();
}

void DataSetLink::moveTo(int row)
{
    if (DataSet *set = dataSet(); active() && set)
        set->setViewRow(row);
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
