// The plain-text export filter.
#include "platform/report/output/textexport.h"

#include "platform/report/engine/reporterror.h"
#include "platform/report/output/exportlines_p.h"

#include <QIODevice>

#include <cmath>

namespace platform::report {

// Lays the text of each page on a grid of character cells and writes it page by page, with a form
// feed after each. textLines supplies the printed lines; pageText turns their millimetres into
// rows and columns.
TextExport::TextExport(QObject *parent) : QObject(parent) {}

QString TextExport::name() const
{
    return QStringLiteral("Archivo de texto");
}

QString TextExport::fileSuffix() const
{
    return QStringLiteral("txt");
}

QString TextExport::pageText(const PreparedPage &page) const
{
    QStringList out;
    for (const TextLine &line : textLines(page)) {
        // The top edge picks the row: 42.3 mm at 25.4 / 6 mm a line is row 10. Blank rows fill the
        // gap, and a line whose row is already taken goes on the next free one.
        const int row = int(std::lround(line.topMm / settings.lineHeightMm));
        while (out.size() < row)
            out.append(QString());
        QString text;
        for (const Primitive *run : line.runs) {
            const QString runText = run->text.trimmed();
            long column = std::lround(run->rectMm.left() / settings.charWidthMm);
            // Right-aligned text is placed by its end: a right edge at column 47 with 5 characters
            // starts at 42.
            if (run->flags & Qt::AlignRight)
                column = std::lround(run->rectMm.right() / settings.charWidthMm) - runText.size();
            else if (run->flags & Qt::AlignHCenter)
                column = std::lround(run->rectMm.center().x() / settings.charWidthMm) -
                         runText.size() / 2;
            // Never less than the text so far, so the padding below cannot be negative.
            const long minimum = text.isEmpty() ? 0 : text.size() + 1;
            text += QString(std::max(column, minimum) - text.size(), QLatin1Char(' '));
            text += runText;
        }
        out.append(text);
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TextExport::write(const Document &document, QIODevice &device) const
{
    for (const PreparedPage &page : document.pages()) {
        const QByteArray bytes = encodeText(pageText(page) + QLatin1Char('\f'), settings.encoding);
        if (device.write(bytes) != bytes.size())
            throw ReportError(QStringLiteral("No se pudo escribir el archivo de texto: %1")
                                  .arg(device.errorString()));
    }
}

} // namespace platform::report
