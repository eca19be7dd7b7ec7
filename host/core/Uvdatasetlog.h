#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/db/dataset.h"

#include <QObject>
#include <QPointer>

namespace Uvdatasetlog {

// The dataset-log component of the suite's maintenance windows: a
// non-visual component that names the dataset it watches. The windows of
// this package place it and set its dataset; nothing here reads or writes
// the dataset.
class VANDRA_EXPORT TVDatasetLog : public QObject, public platform::core::Component
{
    Q_OBJECT

public:
    explicit TVDatasetLog(QObject *owner = nullptr);
    ~TVDatasetLog() override;

    // nullptr once the dataset is destroyed.
    platform::db::DataSet *DataSet() const { return m_dataSet; }
    void setDataSet(platform::db::DataSet *dataSet) { m_dataSet = dataSet; }

private:
    QPointer<platform::db::DataSet> m_dataSet;
};

} // namespace Uvdatasetlog
