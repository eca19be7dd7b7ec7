#pragma once

#include "platform/core/export.h"

#include <QPointer>

namespace platform::db {

class DataSet;

// Holds a dataset's controls disabled for a scope: a walk over its rows
// that the window must not follow, whether it ends or throws. release()
// enables them on the way that went well and lets the controls' errors
// through; a scope left by an exception enables them in the destructor,
// where the error under way is the one that counts.
class VANDRA_EXPORT ControlsDisabled final
{
public:
    // nullptr: holds nothing.
    explicit ControlsDisabled(DataSet *dataSet);
    ~ControlsDisabled();
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

    // Enables the controls now; afterwards the guard holds nothing.
    void release();

private:
    QPointer<DataSet> m_dataSet;
    bool m_holding = false;
};

} // namespace platform::db
