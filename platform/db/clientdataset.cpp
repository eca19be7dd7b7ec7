/*
 * Joins DataSet's fetch and store hooks to the subclass's provider calls.
 */
#include "platform/db/clientdataset.h"

namespace platform::db {

ClientDataSet::ClientDataSet(QObject *parent) : DataSet(parent) {}

ClientDataSet::~ClientDataSet() = default;

platform::remote::DataPacket ClientDataSet::fetchData()
{
    // The parameters are listed at each fetch, so a refresh uses their current values.
    return fetchPacket(m_commandText, m_params.toList());
}

platform::remote::DataPacket ClientDataSet::storeChange(const platform::remote::RowChange &change)
{
    return applyChange(change);
}

} // namespace platform::db
