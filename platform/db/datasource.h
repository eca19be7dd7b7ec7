#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/db/dataset.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace platform::db {

class DataLink;
class Field;

// Presents one dataset to data-aware controls (through their links) and to
// its own handlers.
//
// The data source's state is its dataset's state while it is enabled and
// has a dataset, inactive otherwise (the dataset's passing calc state is
// never seen). When that state changes, the links hear of it and then
// OnStateChange runs; when values of the current row change, the links
// hear of it and then OnDataChange runs, with the field when one field
// changed and nullptr when more may have changed. Nothing reaches a
// disabled data source.
class VANDRA_EXPORT DataSource : public QObject, public platform::core::Component
{
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Controls may put the dataset into edit state when the user types.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    DataSetState state() const { return m_state; }

    std::function<void(QObject *Sender, Field *field)> OnDataChange;
    std::function<void(QObject *Sender)> OnStateChange;

private:
    friend class DataSet;
    friend class DataLink;

    void updateState();
    void changeState(DataSetState state);
    void dataChanged(Field *field);
    void updateData();
    void addLink(DataLink *link);
    void removeLink(DataLink *link);
    void dataSetDestroyed();

    QPointer<DataSet> m_dataSet;
    bool m_enabled = true;
    bool m_autoEdit = true;
    DataSetState m_state = DataSetState::Inactive;
    QList<DataLink *> m_links;
};

} // namespace platform::db
