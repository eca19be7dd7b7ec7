// PDF output of prepared pages.
#include "platform/report/output/pdfexport.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/reporterror.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

// qpdf's own smart pointers are std::shared_ptr: its new interface only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace platform::report {

// Paints pages into a PDF held in memory, adds author and subject to it, and only then writes the
// bytes to the caller's device. paintPages, declared here and defined with the printing code, does
// the drawing for printer and PDF alike. PdfExport fills gaps in its settings from the document
// and calls writePdf, which can also be called directly.
void paintPages(const PageLayout &pages, QPagedPaintDevice &device, int from, int to);

namespace {

// QPdfWriter writes title and creator only. qpdf reads its document and
// writes it again with author and subject in the document information, so
// the file stays one a strict reader accepts.
QByteArray withInformation(const QByteArray &pdf, const PdfSettings &settings)
{
    // With nothing to add, the bytes go back as QPdfWriter made them, without a pass through qpdf.
    if (settings.author.isEmpty() && settings.subject.isEmpty())
        return pdf;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so `pdf` must live as long as
        // `document`. The first argument is just a name for its error messages.
        document.processMemoryFile("informe", pdf.constData(), size_t(pdf.size()));
        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            // The trailer must refer to the information dictionary as an indirect object, so a new
            // one is made indirect before it is linked in.
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        if (!settings.author.isEmpty())
            info.replaceKey("/Author",
                            QPDFObjectHandle::newUnicodeString(settings.author.toStdString()));
        if (!settings.subject.isEmpty())
            info.replaceKey("/Subject",
                            QPDFObjectHandle::newUnicodeString(settings.subject.toStdString()));
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        // The buffer can be fetched only after write(), and its content is copied because it goes
        // when this function returns.
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(written->getBuffer()),
                          qsizetype(written->getSize()));
    } catch (const std::exception &e) {
        throw ReportError(QStringLiteral("No se pudo escribir la información del PDF: %1")
                              .arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

void writePdf(const PageLayout &pages, QIODevice &device, const PdfSettings &settings)
{
    // The inner block ends the writer and its buffer before the bytes are used.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(settings.resolution);
        writer.setTitle(settings.title);
        writer.setCreator(settings.creator);
        writer.setPageMargins(QMarginsF());
        // paintPages returns at once for zero pages, so a painter is opened and closed here to
        // produce the page.
        if (pages.pageCount() == 0) {
            QPainter blank(&writer); // a PDF has at least one page
        } else {
            paintPages(pages, writer, 0, pages.pageCount() - 1);
        }
    }
    bytes = withInformation(bytes, settings);
    if (device.write(bytes) != bytes.size())
        throw ReportError(
            QStringLiteral("No se pudo escribir el PDF: %1").arg(device.errorString()));
}

PdfExport::PdfExport(QObject *parent) : QObject(parent) {}

QString PdfExport::name() const
{
    return QStringLiteral("Archivo PDF");
}

QString PdfExport::fileSuffix() const
{
    return QStringLiteral("pdf");
}

void PdfExport::write(const Document &document, QIODevice &device) const
{
    // Works on a copy, so a title borrowed from one document does not stay in the settings for the
    // next. A titled document therefore gets a subject too, which sends it through withInformation
    // even without an author.
    PdfSettings s = settings;
    if (s.title.isEmpty())
        s.title = document.title;
    if (s.subject.isEmpty())
        s.subject = document.title;
    writePdf(document, device, s);
}

} // namespace platform::report
