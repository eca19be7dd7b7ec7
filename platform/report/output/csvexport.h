#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/textencoding.h"
#include "platform/report/output/exportfilter.h"

#include <QChar>
#include <QObject>
#include <QString>

namespace platform::report {

struct VANDRA_EXPORT CsvExportSettings
{
    QChar separator = QLatin1Char(',');
    TextEncoding encoding = TextEncoding::Default;
};

// Writes the prepared pages as comma-separated values: every printed line
// of text becomes one record, its runs left to right the fields. A field
// holding the separator, a double quote or a line break is quoted, its
// quotes doubled.
class VANDRA_EXPORT CsvExport final : public QObject, public ExportFilter, public core::Component
{
    Q_OBJECT

public:
    explicit CsvExport(QObject *parent = nullptr);

    QString name() const override;
    QString fileSuffix() const override;
    void write(const Document &document, QIODevice &device) const override;

    CsvExportSettings settings;
};

} // namespace platform::report
