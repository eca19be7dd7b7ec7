#pragma once

#include "platform/core/export.h"

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

namespace platform::report {

class Document;

// An export format the preview offers. Filters register themselves while
// they exist (a report form's or data module's filter components), as the
// preview lists the filters registered when it opens.
class VANDRA_EXPORT ExportFilter
{
public:
    ExportFilter();
    virtual ~ExportFilter();
    ExportFilter(const ExportFilter &) = delete;
    ExportFilter &operator=(const ExportFilter &) = delete;

    virtual QString name() const = 0;       // shown in the preview: "Archivo PDF"
    virtual QString fileSuffix() const = 0; // without the dot: "pdf"
    // Raises ReportError with a Spanish message when writing fails.
    virtual void write(const Document &document, QIODevice &device) const = 0;
    // Writes to a file atomically: a failed export leaves no half file.
    void writeFile(const Document &document, const QString &path) const;

    static QList<ExportFilter *> registered();
};

// Writes a file atomically through `write` (which raises ReportError when
// it fails): the file appears whole or not at all, and an earlier file of
// that name stays as it was until then. Raises ReportError with a Spanish
// message when the file cannot be made.
VANDRA_EXPORT void saveFileAtomically(const QString &path,
                                      const std::function<void(QIODevice &)> &write);

} // namespace platform::report
