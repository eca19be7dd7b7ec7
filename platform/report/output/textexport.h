#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/textencoding.h"
#include "platform/report/output/exportfilter.h"

#include <QObject>
#include <QString>

namespace platform::report {

struct VANDRA_EXPORT TextExportSettings
{
    TextEncoding encoding = TextEncoding::Default;
    // The character grid the page is written on: 12 characters to the inch
    // across, 6 lines to the inch down, as a line printer prints.
    double charWidthMm = 25.4 / 12;
    double lineHeightMm = 25.4 / 6;
};

// Writes the prepared pages as plain text: every text run at the grid
// position nearest to its place on the page, one blank kept between runs
// that would touch; each page ends with a form feed. Lines, shapes and
// pictures are left out.
class VANDRA_EXPORT TextExport final : public QObject, public ExportFilter, public core::Component
{
    Q_OBJECT

public:
    explicit TextExport(QObject *parent = nullptr);

    QString name() const override;
    QString fileSuffix() const override;
    void write(const Document &document, QIODevice &device) const override;

    // The text written for one page, without its form feed.
    QString pageText(const PreparedPage &page) const;

    TextExportSettings settings;
};

} // namespace platform::report
