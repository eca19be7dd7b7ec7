#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/report/output/exportfilter.h"

#include <QObject>
#include <QString>

class QIODevice;

namespace platform::report {

class PageLayout;

struct VANDRA_EXPORT PdfSettings
{
    QString title;
    QString author;
    QString subject;
    QString creator;
    int imageQuality = 95; // JPEG quality of embedded photographs
    int resolution = 1200; // device units per inch of the PDF painter
    bool showProgress = true;
    bool overwritePrompt = false;
    bool outline = false;
    bool printOptimized = false;
    bool background = false;
};

// Writes pages to PDF: text stays text (selectable, fonts embedded), the
// document information carries title, author, subject and creator.
// Raises ReportError when the device cannot be written.
VANDRA_EXPORT void writePdf(const PageLayout &pages, QIODevice &device,
                            const PdfSettings &settings);

// The PDF export component of a report's owner.
class VANDRA_EXPORT PdfExport final : public QObject, public ExportFilter, public core::Component
{
    Q_OBJECT

public:
    explicit PdfExport(QObject *parent = nullptr);

    QString name() const override;
    QString fileSuffix() const override;
    void write(const Document &document, QIODevice &device) const override;

    PdfSettings settings;
};

} // namespace platform::report
