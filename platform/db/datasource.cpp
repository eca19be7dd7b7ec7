#include "platform/db/datasource.h"

#include "platform/db/datalink.h"

namespace platform::db {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->detach(this);
    const auto links = m_links;
    m_links.clear();
    for (DataLink *link : links)
        link->sourceDestroyed();
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detach(this);
    m_dataSet = dataSet;
    if (dataSet)
        dataSet->attach(this);
    // Another dataset in the same state is still another set of fields:
    // the links let go of the old one before they see the new one.
    if (m_state != DataSetState::Inactive)
        changeState(DataSetState::Inactive);
    updateState();
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateState();
}

void DataSource::updateState()
{
    DataSetState state = DataSetState::Inactive;
    if (m_enabled && m_dataSet) {
        state = m_dataSet->state();
        if (state == DataSetState::Calc)
            return; // a passing state; the real one follows
    }
    if (state != m_state)
        changeState(state);
}

void DataSource::changeState(DataSetState state)
{
    m_state = state;
    const auto links = m_links;
    for (DataLink *link : links) {
        if (m_links.contains(link)) // a handler may have let go of a link
            link->sourceStateChanged();
    }
    if (OnStateChange)
        OnStateChange(this);
}

void DataSource::dataChanged(Field *field)
{
    if (!m_enabled || m_state == DataSetState::Inactive)
        return;
    const auto links = m_links;
    for (DataLink *link : links) {
        if (m_links.contains(link))
            link->sourceDataChanged(field);
    }
    if (OnDataChange)
        OnDataChange(this, field);
}

void DataSource::updateData()
{
    if (!m_enabled || m_state == DataSetState::Inactive)
        return;
    const auto links = m_links;
    for (DataLink *link : links) {
        if (m_links.contains(link))
            link->sourceUpdateData();
    }
}

void DataSource::addLink(DataLink *link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void DataSource::removeLink(DataLink *link)
{
    m_links.removeAll(link);
}

void DataSource::dataSetDestroyed()
{
    m_dataSet = nullptr;
    updateState();
}

} // namespace platform::db
