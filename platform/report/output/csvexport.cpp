// The comma-separated-values export filter.
#include "platform/report/output/csvexport.h"

#include "platform/report/engine/reporterror.h"
#include "platform/report/output/exportlines_p.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QStringList>

namespace platform::report {

namespace {

// A spreadsheet reads a cell that starts with one of these as a formula: a
// text from the data (a name loaded from reference data) could run one. Such
// a cell gets a leading apostrophe, which spreadsheets show as plain text; a
// number (a negative amount) stays as it is.
bool readAsFormula(const QString &text)
{
    if (text.isEmpty() || !QStringLiteral("=+-@").contains(text.front()))
        return false;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)*$"));
    return !number.match(text).hasMatch();
}

} // namespace

CsvExport::CsvExport(QObject *parent) : QObject(parent) {}

QString CsvExport::name() const
{
    return QStringLiteral("Archivo CSV (separado por comas)");
}

QString CsvExport::fileSuffix() const
{
    return QStringLiteral("csv");
}

void CsvExport::write(const Document &document, QIODevice &device) const
{
    auto field = [this](QString text) {
        text = text.trimmed();
        if (readAsFormula(text))
            text.prepend(QLatin1Char('\''));
        if (text.contains(settings.separator) || text.contains(QLatin1Char('"')) ||
            text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
            text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            text = QLatin1Char('"') + text + QLatin1Char('"');
        }
        return text;
    };
    for (const PreparedPage &page : document.pages()) {
        QString out;
        for (const TextLine &line : textLines(page)) {
            QStringList fields;
            for (const Primitive *run : line.runs)
                fields.append(field(run->text));
            out += fields.join(settings.separator) + QStringLiteral("\r\n");
        }
        const QByteArray bytes = encodeText(out, settings.encoding);
        if (device.write(bytes) != bytes.size())
            throw ReportError(
                QStringLiteral("No se pudo escribir el archivo CSV: %1").arg(device.errorString()));
    }
}

} // namespace platform::report
