// Export filters and the list of those that exist.
#include "platform/report/output/exportfilter.h"

#include "platform/report/engine/reporterror.h"

#include <QSaveFile>

namespace platform::report {

namespace {
// Keeps one shared list that a filter joins in its constructor and leaves in its destructor, and
// writes exports to disk through QSaveFile. The list is a static inside a function, so it is built
// on first use, whatever order static objects are constructed in.
QList<ExportFilter *> &filters()
{
    static QList<ExportFilter *> list;
    return list;
}
} // namespace

ExportFilter::ExportFilter()
{
    filters().append(this);
}

ExportFilter::~ExportFilter()
{
    filters().removeAll(this);
}

QList<ExportFilter *> ExportFilter::registered()
{
    return filters();
}

void ExportFilter::writeFile(const Document &document, const QString &path) const
{
    saveFileAtomically(path, [&](QIODevice &device) { write(document, device); });
}

void saveFileAtomically(const QString &path, const std::function<void(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(
            QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(path, file.errorString()));
    // If `write` throws, commit() is not reached and QSaveFile discards what was written, leaving
    // an earlier file untouched.
    write(file);
    if (!file.commit())
        throw ReportError(QStringLiteral("No se pudo escribir el archivo \"%1\": %2")
                              .arg(path, file.errorString()));
}

} // namespace platform::report
