#pragma once

// Helpers shared by the files of DataSet (dataset.cpp, datasetrows.cpp,
// datasetsearch.cpp, rowcursor.cpp); not part of the folder's interface.

#include "platform/db/dataset.h"

#include <QVariant>

namespace platform::db {

// Runs an event handler when one is assigned.
inline void fire(const DataSet::Event &event, DataSet *dataSet)
{
    if (event)
        event(dataSet);
}

// A field value that holds nothing: never set, or null.
inline bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace platform::db
