#pragma once

// Helpers shared by the files of DataSet (dataset.cpp, datasetrows.cpp,
// datasetsearch.cpp, rowcursor.cpp); not part of the folder's interface.

#include "platform/core/nullvalue.h"
#include "platform/db/dataset.h"

namespace platform::db {

// Runs an event handler when one is assigned.
inline void fire(const DataSet::Event &event, DataSet *dataSet)
{
    if (event)
        event(dataSet);
}

using platform::core::isNullValue;

} // namespace platform::db
