#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/db/dataset.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace platform::report {

class DataCursor;

// Makes a dataset of ours visible to a report under a name of its own.
// The report opens a closed dataset and leaves it open when it ends; values
// pass unconverted (decimals stay decimals).
class VANDRA_EXPORT DataSetAdapter final : public QObject, public core::Component
{
    Q_OBJECT

public:
    explicit DataSetAdapter(QObject *parent = nullptr);
    ~DataSetAdapter() override;

    QString UserName;                    // the report name: "QryNmParpu"
    QPointer<db::DataSet> DataSet;       // the dataset it presents
    QMap<QString, QString> FieldAliases; // alias -> field name; empty: every field by its name
    bool CloseDataSource = false;
    bool BCDToCurrency = false;

    std::unique_ptr<DataCursor> cursor() const; // raises ReportError without a dataset
};

} // namespace platform::report
