// The component that presents a dataset to a report under a name.
#include "platform/report/engine/datasetadapter.h"

#include "platform/report/engine/datasetcursor.h"
#include "platform/report/engine/reporterror.h"

namespace platform::report {

DataSetAdapter::DataSetAdapter(QObject *parent) : QObject(parent) {}

DataSetAdapter::~DataSetAdapter() = default;

std::unique_ptr<DataCursor> DataSetAdapter::cursor() const
{
    if (!DataSet)
        throw ReportError(
            QStringLiteral("El conjunto de datos \"%1\" del informe no tiene datos asociados")
                .arg(UserName));
    return std::make_unique<DataSetCursor>(UserName, DataSet.data(), FieldAliases);
}

} // namespace platform::report
