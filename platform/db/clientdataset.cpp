#include "platform/db/clientdataset.h"

#include <QScopeGuard>

namespace platform::db {

QVariant ExpectedRows::value(int row, const Field *field) const
{
    return dataSet ? dataSet->storedValue(row, field) : QVariant();
}

ClientDataSet::ClientDataSet(QObject *parent) : DataSet(parent) {}

ClientDataSet::~ClientDataSet() = default;

platform::remote::ParamList
ClientDataSet::paramsWith(const std::function<void(Params &)> &set) const
{
    Params copy;
    for (int i = 0; i < m_params.count(); ++i) {
        const Param *own = m_params.at(i);
        Param *p = copy.add(own->name(), own->dataType(), own->direction());
        p->setValue(own->value());
        p->setDataType(own->dataType()); // a value does not retype the copy
    }
    if (set)
        set(copy);
    return copy.toList();
}

platform::remote::DataPacket ClientDataSet::fetchData()
{
    m_declaredFrom = m_declaredTo = 0;
    if (refreshing())
        forgetReads();
    return fetchPacket(m_commandText, m_params.toList());
}

platform::remote::DataPacket ClientDataSet::storeChange(const platform::remote::RowChange &change)
{
    m_readsAlong.clear();
    const auto cleared = qScopeGuard([this] { m_readsAlong.clear(); });
    const int rows = storedRowCount();
    if (OnDeclareReads && rows > 0) {
        // The row stored and its neighbours: a delete makes one of them
        // current, a post shows the row again.
        const int row = qBound(0, recNo() - 1, rows - 1);
        try {
            OnDeclareReads(ExpectedRows{this, qMax(0, row - 1), qMin(rows - 1, row + 1)},
                           m_readsAlong);
        } catch (...) {
            m_readsAlong.clear(); // the rules read for themselves
        }
    }
    return applyChange(change);
}

void ClientDataSet::aboutToCalculate(int row)
{
    if (!OnDeclareReads || state() == DataSetState::Insert ||
        (row >= m_declaredFrom && row < m_declaredTo))
        return;
    const int size = m_declaredTo > m_declaredFrom ? kDeclaredRows : kFirstDeclaredRows;
    // Mostly the rows after it (a walk, a grid's page), a few before.
    const int first = qMax(0, row - size / 8);
    const int last = qMin(storedRowCount(), first + size) - 1;
    m_declaredFrom = first;
    m_declaredTo = last + 1;
    try {
        QList<ExpectedRead> reads;
        OnDeclareReads(ExpectedRows{this, first, last}, reads);
        if (!reads.isEmpty())
            readAhead(reads);
    } catch (...) {
        // Asking ahead only saves requests: the reads run as they always
        // did and report what went wrong.
    }
}

} // namespace platform::db
