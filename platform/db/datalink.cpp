/*
 * Tracks whether a control's data source is active and turns the source's notifications into the
 * link's virtual calls. m_active remembers the last reported condition, so activeChanged runs on a
 * switch of source or a real change, and dataChanged only while active.
 */
#include "platform/db/datalink.h"

#include "platform/db/datasource.h"

namespace platform::db {

DataLink::~DataLink()
{
    if (m_dataSource)
        m_dataSource->removeLink(this);
}

DataSource *DataLink::dataSource() const
{
    return m_dataSource;
}

void DataLink::setDataSource(DataSource *dataSource)
{
    if (dataSource == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->removeLink(this);
    // The new source is in place before the callbacks below, so they already read the new dataset.
    m_dataSource = dataSource;
    if (dataSource)
        dataSource->addLink(this);
    // Even when both sources are active, the fields are others now.
    m_active = false;
    // Reports the link as inactive first; if the new source is active, sourceStateChanged then
    // calls activeChanged a second time.
    activeChanged();
    sourceStateChanged();
}

DataSet *DataLink::dataSet() const
{
    return m_dataSource ? m_dataSource->dataSet() : nullptr;
}

bool DataLink::editing() const
{
    if (!m_dataSource)
        return false;
    const DataSetState state = m_dataSource->state();
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

bool DataLink::edit()
{
    DataSet *set = dataSet();
    if (!m_active || !set)
        return false;
    if (!set->isEditing() && m_dataSource->autoEdit())
        set->edit();
    // The state is asked again because edit() on an empty dataset starts an insert, which counts
    // as editing too.
    return set->isEditing();
}

void DataLink::sourceStateChanged()
{
    const bool active = m_dataSource && m_dataSource->state() != DataSetState::Inactive;
    if (active != m_active) {
        m_active = active;
        activeChanged();
    }
    stateChanged();
}

void DataLink::sourceDataChanged(Field *field)
{
    if (m_active)
        dataChanged(field);
}

void DataLink::sourceDestroyed()
{
    // Cleared before the callbacks, so dataSource() and dataSet() give them nullptr.
    m_dataSource = nullptr;
    if (m_active) {
        m_active = false;
        activeChanged();
    }
    stateChanged();
}

} // namespace platform::db
