#pragma once

#include "platform/core/export.h"

#include "platform/db/dataset.h"

#include <QPointer>

namespace platform::db {

class DataSource;
class Field;

// What a control holds to follow a data source. The base keeps the data
// source and forwards its notifications to the virtual functions below;
// FieldDataLink serves single-field controls, DataSetLink grids and
// navigators.
class VANDRA_EXPORT DataLink
{
public:
    DataLink() = default;
    DataLink(const DataLink &) = delete;
    DataLink &operator=(const DataLink &) = delete;
    virtual ~DataLink();

    DataSource *dataSource() const;
    void setDataSource(DataSource *dataSource);
    // The data source's dataset, or nullptr.
    DataSet *dataSet() const;
    // The data source is enabled and its dataset open.
    bool active() const { return m_active; }
    // The dataset is in edit or insert state (as the data source sees it).
    bool editing() const;
    // Puts the dataset into edit state when it browses and the data source
    // allows it (autoEdit); returns whether it is editing now. Errors of
    // the dataset (a refusing BeforeEdit, for example) go on to the caller.
    bool edit();

protected:
    // The link became active or inactive (data source or dataset changed,
    // opened, closed, enabled, disabled).
    virtual void activeChanged() {}
    // The data source's state changed (also reported with activeChanged).
    virtual void stateChanged() {}
    // Values of the current row changed: `field` alone, or more (nullptr).
    virtual void dataChanged(Field *field) {}
    // The dataset is about to post or settle: push pending text now.
    virtual void updateData() {}

private:
    friend class DataSource;
    void sourceStateChanged();
    void sourceDataChanged(Field *field);
    void sourceUpdateData() { updateData(); }
    void sourceDestroyed();

    QPointer<DataSource> m_dataSource;
    bool m_active = false;
};

} // namespace platform::db
