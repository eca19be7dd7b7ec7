// The HTML export filter.
#include "platform/report/output/htmlexport.h"

#include "platform/report/engine/reporterror.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>

namespace platform::report {

namespace {

// Builds a whole HTML document as one string and hands it to the device in a single write. Small
// helpers turn lengths, fonts and pictures into CSS or attribute text. write() walks the pages and
// their primitives, putting text and pictures into the page's box as it meets them and gathering
// lines and rectangles into one SVG per page. Lengths stay in millimetres from the primitives to
// the output, so no pixel size is needed.
QString mm(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

QString cssFamily(const QString &family)
{
    // The name asked for comes first, then a substitute and a generic family, so a reader without
    // the font still gets a similar one. Names other than these two fall back to sans-serif.
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("'Times New Roman', 'Liberation Serif', serif");
    if (family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("'Courier New', 'Liberation Mono', monospace");
    return QStringLiteral("'%1', 'Liberation Sans', sans-serif").arg(family);
}

QString cssFont(const FontSpec &font)
{
    QString css =
        QStringLiteral("font-family:%1;font-size:%2pt;color:%3;")
            .arg(cssFamily(font.family), QString::number(font.pointSize), font.color.name());
    if (font.bold)
        css += QStringLiteral("font-weight:bold;");
    if (font.italic)
        css += QStringLiteral("font-style:italic;");
    // Both decorations go into one declaration, because a second text-decoration would replace the
    // first.
    if (font.underline || font.strikeOut)
        css += QStringLiteral("text-decoration:%1;")
                   .arg(font.underline && font.strikeOut ? QStringLiteral("underline line-through")
                        : font.underline                 ? QStringLiteral("underline")
                                                         : QStringLiteral("line-through"));
    return css;
}

QString box(const QRectF &r)
{
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
        .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()));
}

QString pngDataUri(const QImage &image)
{
    // The PNG is made in memory. Base64 text holds no quotes or angle brackets, so it can stand
    // inside a src attribute as it is.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString link(int page, const QString &caption)
{
    return QStringLiteral("<a href=\"#p%1\">%2</a>").arg(page).arg(caption);
}

} // namespace

HtmlExport::HtmlExport(QObject *parent) : QObject(parent) {}

QString HtmlExport::name() const
{
    return QStringLiteral("Página HTML");
}

QString HtmlExport::fileSuffix() const
{
    return QStringLiteral("html");
}

void HtmlExport::write(const Document &document, QIODevice &device) const
{
    // Refused before anything is built, so the device has received nothing when this is raised.
    if (settings.onePagePerFile || settings.concatenate)
        throw ReportError(QStringLiteral("La exportación HTML escribe todas las páginas en un "
                                         "solo archivo; desactive \"una página por archivo\"."));
    // A finalPage of 0 or less means the whole document, and one beyond its end is cut back: 5
    // with 3 pages gives 3. `last` is a count and so also the 1-based number of the last page
    // written.
    const int last = settings.finalPage > 0 ? std::min(settings.finalPage, document.pageCount())
                                            : document.pageCount();

    // One arg() call inserts the three values together, so a title that itself contains "%3" is
    // not filled in again. The charset named here is the encoding given to encodeText at the end;
    // the two must agree for a browser to read the text.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"%1\">\n"
                                  "<title>%2</title>\n<style>\n"
                                  "body{background:#808080;margin:0;padding:4mm}\n"
                                  ".page{position:relative;background:#fff;margin:0 auto 4mm;"
                                  "overflow:hidden}\n"
                                  ".page>div,.page>img,.page>svg{position:absolute}\n"
                                  ".page>div{white-space:pre;overflow:hidden;line-height:1.15}\n"
                                  ".nav{text-align:center;%3}\n"
                                  "</style>\n</head>\n<body>\n")
                       .arg(encodingName(settings.encoding), document.title.toHtmlEscaped(),
                            cssFont(settings.linkFont));
    for (int i = 0; i < last; ++i) {
        const PreparedPage &page = document.page(i);
        html += QStringLiteral("<div class=\"page\" id=\"p%1\" style=\"width:%2;height:%3\">\n")
                    .arg(i + 1)
                    .arg(mm(page.sizeMm.width()), mm(page.sizeMm.height()));
        QString graphics;
        for (const Primitive &p : page.primitives) {
            switch (p.kind) {
            case Primitive::Text: {
                QString style = box(p.rectMm);
                // A font index outside the document's table adds no font declarations, and the run
                // takes the browser's default.
                if (p.font >= 0 && p.font < document.fonts().size())
                    style += cssFont(document.fonts().at(p.font));
                // The run's own colour has to follow the font's, since the later declaration of a
                // CSS property wins.
                if (p.color.isValid())
                    style += QStringLiteral("color:%1;").arg(p.color.name());
                if (p.fill.isValid())
                    style += QStringLiteral("background:%1;").arg(p.fill.name());
                if (p.flags & Qt::AlignRight)
                    style += QStringLiteral("text-align:right;");
                else if (p.flags & Qt::AlignHCenter)
                    style += QStringLiteral("text-align:center;");
                html += QStringLiteral("<div style=\"%1\">%2</div>\n")
                            .arg(style, p.text.toHtmlEscaped());
                break;
            }
            case Primitive::Line:
                // The coordinates carry no unit because the viewBox makes one SVG unit a
                // millimetre. QRectF's right and bottom are left + width and top + height, so a
                // rectangle of zero width gives a vertical line.
                graphics += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" "
                                           "stroke=\"%5\" stroke-width=\"%6\"/>\n")
                                .arg(p.rectMm.left())
                                .arg(p.rectMm.top())
                                .arg(p.rectMm.right())
                                .arg(p.rectMm.bottom())
                                .arg(p.color.isValid() ? p.color.name() : QStringLiteral("#000000"))
                                .arg(p.penWidthMm);
                break;
            case Primitive::Rect:
                // A missing fill must be written as "none", as SVG fills shapes with black by
                // default. The outline needs both a pen width above 0 and a valid colour.
                graphics += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                                           "fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>\n")
                                .arg(p.rectMm.left())
                                .arg(p.rectMm.top())
                                .arg(p.rectMm.width())
                                .arg(p.rectMm.height())
                                .arg(p.fill.isValid() ? p.fill.name() : QStringLiteral("none"))
                                .arg(p.penWidthMm > 0 && p.color.isValid() ? p.color.name()
                                                                           : QStringLiteral("none"))
                                .arg(p.penWidthMm);
                break;
            case Primitive::Image:
                if (p.image >= 0 && p.image < document.imageCount())
                    html += QStringLiteral("<img style=\"%1\" src=\"%2\" alt=\"\">\n")
                                .arg(box(p.rectMm), pngDataUri(document.image(p.image)));
                break;
            }
        }
        // Width and height are the paper in millimetres and the viewBox repeats the same numbers,
        // so a 210 by 297 mm page maps to 210 by 297 units.
        if (!graphics.isEmpty())
            html += QStringLiteral("<svg style=\"left:0;top:0\" width=\"%1\" height=\"%2\" "
                                   "viewBox=\"0 0 %3 %4\">\n%5</svg>\n")
                        .arg(mm(page.sizeMm.width()), mm(page.sizeMm.height()))
                        .arg(page.sizeMm.width())
                        .arg(page.sizeMm.height())
                        .arg(graphics);
        html += QStringLiteral("</div>\n");
        if (settings.pageLinks) {
            QStringList links;
            if (settings.firstLastLinks && i > 0)
                links << link(1, QStringLiteral("Primera"));
            // The page at index i has the id i + 1, so its neighbours are i and i + 2. On the
            // second of three pages (i = 1) the links go to p1 and p3.
            if (i > 0)
                links << link(i, QStringLiteral("Anterior"));
            if (i + 1 < last)
                links << link(i + 2, QStringLiteral("Siguiente"));
            if (settings.firstLastLinks && i + 1 < last)
                links << link(last, QStringLiteral("Última"));
            html += QStringLiteral("<p class=\"nav\">%1</p>\n").arg(links.join(QLatin1Char(' ')));
        }
    }
    html += QStringLiteral("</body>\n</html>\n");

    const QByteArray bytes = encodeText(html, settings.encoding, 0);
    if (device.write(bytes) != bytes.size())
        throw ReportError(
            QStringLiteral("No se pudo escribir la página HTML: %1").arg(device.errorString()));
}

} // namespace platform::report
