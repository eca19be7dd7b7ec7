// Prepared reports on disk: written whole or not at all, read with a bound
// on their size.
#include "platform/report/preview/previewfile.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/measure.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/output/exportfilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform::report {

namespace {
// Far beyond any prepared report (pages of primitives, images once): a file
// this big is something else and would only fill the memory.
constexpr qint64 cMaxPreparedBytes = qint64(512) * 1024 * 1024;

// The preview window's texts.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(platform::report::Preview)
};
} // namespace

QString preparedSuffix()
{
    return QStringLiteral("vpr");
}

QString fileNameFromTitle(QString title)
{
    title.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])")),
                  QStringLiteral("_"));
    title = title.simplified();
    return title.isEmpty() ? QStringLiteral("informe") : title.left(80);
}

QString freeFileName(const QString &dir, const QString &title, const QString &suffix)
{
    const QString base = fileNameFromTitle(title);
    QString path = QDir(dir).filePath(base + u'.' + suffix);
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = QDir(dir).filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(i).arg(suffix));
    return path;
}

void savePrepared(const Document &document, const QString &path)
{
    saveFileAtomically(path, [&](QIODevice &device) { document.save(device); });
}

std::unique_ptr<Document> openPrepared(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            Texts::tr("No se pudo abrir el archivo %1: %2").arg(path, file.errorString()));
    if (file.size() > cMaxPreparedBytes)
        throw ReportError(
            Texts::tr("El archivo %1 es demasiado grande para ser un informe preparado.")
                .arg(QDir::toNativeSeparators(path)));
    std::unique_ptr<Document> document = Document::load(file);
    shapeTexts(*document);
    return document;
}

} // namespace platform::report
