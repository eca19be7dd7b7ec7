// PDF output of prepared pages.
#include "platform/report/output/pdfexport.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/reporterror.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace platform::report {

void paintPages(const PageLayout &pages, QPagedPaintDevice &device, int from, int to);

namespace {

QByteArray pdfText(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// QPdfWriter writes title and creator only; author and subject go into its
// document information dictionary here, and the cross-reference table is
// moved by the bytes inserted.
QByteArray withInformation(QByteArray pdf, const PdfSettings &settings)
{
    QByteArray entries;
    if (!settings.author.isEmpty())
        entries += "/Author " + pdfText(settings.author) + '\n';
    if (!settings.subject.isEmpty())
        entries += "/Subject " + pdfText(settings.subject) + '\n';
    if (entries.isEmpty())
        return pdf;
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qsizetype info = trailer < 0 ? -1 : pdf.indexOf("/Info ", trailer);
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (info < 0 || xref < 0 || startxref < 0)
        return pdf;
    const QByteArray infoRef = pdf.mid(info + 6, pdf.indexOf(" R", info) - info - 6).trimmed();
    const QByteArray head =
        '\n' + infoRef.split(' ').value(0) + ' ' + infoRef.split(' ').value(1) + " obj\n";
    const qsizetype object = pdf.indexOf(head);
    const qsizetype dict = object < 0 ? -1 : pdf.indexOf("<<", object);
    if (dict < 0 || dict > xref)
        return pdf;
    const qsizetype at = dict + 2;
    const qsizetype delta = entries.size() + 1;
    pdf.insert(at, '\n' + entries.chopped(1));
    // Offsets after the insertion point move by delta.
    qsizetype line = pdf.indexOf('\n', xref + delta + 1) + 1; // after "xref"
    line = pdf.indexOf('\n', line) + 1;                       // after "0 N"
    const qsizetype end = pdf.indexOf("trailer", line);
    for (qsizetype p = line; p + 20 <= end; p += 20) {
        const qint64 offset = pdf.mid(p, 10).toLongLong();
        if (pdf.at(p + 17) == 'n' && offset > at)
            pdf.replace(p, 10, QByteArray::number(offset + delta).rightJustified(10, '0'));
    }
    const qsizetype sx = pdf.lastIndexOf("startxref");
    const qsizetype numberAt = pdf.indexOf('\n', sx) + 1;
    const qsizetype numberEnd = pdf.indexOf('\n', numberAt);
    const qint64 old = pdf.mid(numberAt, numberEnd - numberAt).trimmed().toLongLong();
    pdf.replace(numberAt, numberEnd - numberAt, QByteArray::number(old + delta) + ' ');
    return pdf;
}

} // namespace

void writePdf(const PageLayout &pages, QIODevice &device, const PdfSettings &settings)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(settings.resolution);
        writer.setTitle(settings.title);
        writer.setCreator(settings.creator);
        writer.setPageMargins(QMarginsF());
        if (pages.pageCount() == 0) {
            QPainter blank(&writer); // a PDF has at least one page
        } else {
            paintPages(pages, writer, 0, pages.pageCount() - 1);
        }
    }
    bytes = withInformation(std::move(bytes), settings);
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
    PdfSettings s = settings;
    if (s.title.isEmpty())
        s.title = document.title;
    writePdf(document, device, s);
}

} // namespace platform::report
