#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/model.h"
#include "platform/report/engine/textencoding.h"
#include "platform/report/output/exportfilter.h"

#include <QObject>
#include <QString>

namespace platform::report {

struct VANDRA_EXPORT HtmlExportSettings
{
    // One file per page (or per `concatCount` pages) instead of one file.
    // This filter writes one stream, so it refuses these with a clear message.
    bool onePagePerFile = false;
    bool concatenate = false;
    int concatCount = 1;
    bool pageLinks = false;      // "Anterior" and "Siguiente" under every page
    bool firstLastLinks = false; // with pageLinks, also "Primera" and "Última"
    int finalPage = 0;           // last page written (1-based); 0: every page
    FontSpec linkFont{QStringLiteral("Arial"), 12};
    TextEncoding encoding = TextEncoding::Default;
};

// Writes the prepared pages as one HTML document: every page a box of the
// paper's size in millimetres, each text run, line, rectangle and picture
// placed absolutely where it prints; pictures are embedded, so the file
// stands alone. Characters the encoding lacks become character references.
class VANDRA_EXPORT HtmlExport final : public QObject, public ExportFilter, public core::Component
{
    Q_OBJECT

public:
    explicit HtmlExport(QObject *parent = nullptr);

    QString name() const override;
    QString fileSuffix() const override;
    void write(const Document &document, QIODevice &device) const override;

    HtmlExportSettings settings;
};

} // namespace platform::report
