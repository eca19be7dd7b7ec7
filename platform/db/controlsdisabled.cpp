// A scope in which a dataset's controls do not follow it.
#include "platform/db/controlsdisabled.h"

#include "platform/db/dataset.h"

#include <utility>

namespace platform::db {

ControlsDisabled::ControlsDisabled(DataSet *dataSet) : m_dataSet(dataSet)
{
    if (m_dataSet) {
        m_dataSet->disableControls();
        m_holding = true;
    }
}

ControlsDisabled::~ControlsDisabled()
{
    if (!m_holding || !m_dataSet)
        return;
    try {
        m_dataSet->enableControls();
    } catch (...) {
        // Only a scope left by an exception ends here, with its own error
        // under way.
    }
}

void ControlsDisabled::release()
{
    if (!std::exchange(m_holding, false) || !m_dataSet)
        return;
    m_dataSet->enableControls();
}

} // namespace platform::db
