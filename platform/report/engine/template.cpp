// Report templates in XML (".fr3" files of ours).
//
//   <report name= title= units="mm|units96" script-language=>
//     <property name= value=/>...
//     <page paper-code= width= height= orientation= margin-*= .../>
//     <variable category= name= expression=/>...
//     <band kind= name= height= ...>
//       <element kind= name= left= top= width= height= ...>
//         <font family= size= bold= .../> <text>...</text> <picture>base64</picture>
//       </element>
//     </band>
//     <script>...</script>
//   </report>
//
// Only settings that differ from the defaults are written; reading applies
// the same defaults, so that writing what was read gives the same text, and
// attributes the engine does not know are kept and written back.
#include "platform/report/engine/template.h"

#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/units.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace platform::report {

namespace {

template <class E> struct Names
{
    QList<std::pair<E, QString>> list;
    QString name(E e) const
    {
        for (const auto &[v, n] : list)
            if (v == e)
                return n;
        return QString();
    }
    std::optional<E> value(const QString &n) const
    {
        for (const auto &[v, name] : list)
            if (name == n)
                return v;
        return std::nullopt;
    }
};

const Names<ElementKind> cElementKinds{{{ElementKind::Text, QStringLiteral("text")},
                                        {ElementKind::DataText, QStringLiteral("data-text")},
                                        {ElementKind::Label, QStringLiteral("label")},
                                        {ElementKind::SystemData, QStringLiteral("system-data")},
                                        {ElementKind::Line, QStringLiteral("line")},
                                        {ElementKind::Shape, QStringLiteral("shape")},
                                        {ElementKind::Picture, QStringLiteral("picture")}}};
const Names<BandKind> cBandKinds{{{BandKind::ReportTitle, QStringLiteral("report-title")},
                                  {BandKind::PageHeader, QStringLiteral("page-header")},
                                  {BandKind::ColumnHeader, QStringLiteral("column-header")},
                                  {BandKind::MasterData, QStringLiteral("master-data")},
                                  {BandKind::DetailData, QStringLiteral("detail-data")},
                                  {BandKind::SubDetail, QStringLiteral("sub-detail")},
                                  {BandKind::Summary, QStringLiteral("summary")},
                                  {BandKind::PageFooter, QStringLiteral("page-footer")}}};
const Names<SystemField> cSystemFields{
    {{SystemField::PageNumber, QStringLiteral("page-number")},
     {SystemField::PageCount, QStringLiteral("page-count")},
     {SystemField::Date, QStringLiteral("date")},
     {SystemField::Time, QStringLiteral("time")},
     {SystemField::DateTime, QStringLiteral("date-time")},
     {SystemField::ReportTitle, QStringLiteral("report-title")},
     {SystemField::DetailCount, QStringLiteral("detail-count")}}};
const Names<ShapeKind> cShapes{{{ShapeKind::Rectangle, QStringLiteral("rectangle")},
                                {ShapeKind::HorizontalLine, QStringLiteral("horizontal-line")},
                                {ShapeKind::VerticalLine, QStringLiteral("vertical-line")}}};
const Names<StretchMode> cStretch{
    {{StretchMode::None, QStringLiteral("none")},
     {StretchMode::Grow, QStringLiteral("grow")},
     {StretchMode::GrowToTallest, QStringLiteral("grow-to-tallest")}}};
const Names<int> cHAlign{{{int(Qt::AlignLeft), QStringLiteral("left")},
                          {int(Qt::AlignHCenter), QStringLiteral("center")},
                          {int(Qt::AlignRight), QStringLiteral("right")},
                          {int(Qt::AlignJustify), QStringLiteral("justify")}}};
const Names<int> cVAlign{{{int(Qt::AlignTop), QStringLiteral("top")},
                          {int(Qt::AlignVCenter), QStringLiteral("center")},
                          {int(Qt::AlignBottom), QStringLiteral("bottom")}}};

QString number(double v)
{
    return QString::number(v, 'g', 15);
}
QString boolean(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
QString color(const QColor &c)
{
    if (!c.isValid())
        return QString();
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// ---- writing ---------------------------------------------------------------

class Writer
{
public:
    Writer(QXmlStreamWriter &xml, const ReportModel &model) : x(xml), m(model) {}

    void write()
    {
        x.setAutoFormatting(true);
        x.setAutoFormattingIndent(2);
        x.writeStartDocument();
        x.writeStartElement(QStringLiteral("report"));
        attr(QStringLiteral("name"), m.name, QString());
        attr(QStringLiteral("title"), m.title, QString());
        x.writeAttribute(QStringLiteral("units"), m.units == TemplateUnits::Units96
                                                      ? QStringLiteral("units96")
                                                      : QStringLiteral("mm"));
        x.writeAttribute(QStringLiteral("script-language"), m.scriptLanguage);
        for (auto it = m.properties.cbegin(); it != m.properties.cend(); ++it) {
            x.writeEmptyElement(QStringLiteral("property"));
            x.writeAttribute(QStringLiteral("name"), it.key());
            x.writeAttribute(QStringLiteral("value"), it.value());
        }
        writePage();
        for (const Variable &v : m.variables) {
            x.writeEmptyElement(QStringLiteral("variable"));
            x.writeAttribute(QStringLiteral("category"), v.category);
            x.writeAttribute(QStringLiteral("name"), v.name);
            attr(QStringLiteral("expression"), v.expression, QString());
        }
        for (const Band &b : m.bands)
            writeBand(b);
        if (!m.script.isEmpty())
            x.writeTextElement(QStringLiteral("script"), m.script);
        x.writeEndElement();
        x.writeEndDocument();
    }

private:
    double len(double mm) const { return m.units == TemplateUnits::Units96 ? mmToUnits(mm) : mm; }
    void attr(const QString &n, const QString &v, const QString &def)
    {
        if (v != def)
            x.writeAttribute(n, v);
    }
    void attr(const QString &n, bool v, bool def)
    {
        if (v != def)
            x.writeAttribute(n, boolean(v));
    }
    void length(const QString &n, double mm, double defMm)
    {
        if (mm != defMm)
            x.writeAttribute(n, number(len(mm)));
    }
    void attr(const QString &n, const QColor &v, const QColor &def)
    {
        if (v != def)
            x.writeAttribute(n, color(v));
    }
    void extra(const QMap<QString, QString> &e)
    {
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            x.writeAttribute(it.key(), it.value());
    }

    void writePage()
    {
        const PageSettings &p = m.page;
        const PageSettings d;
        x.writeEmptyElement(QStringLiteral("page"));
        x.writeAttribute(QStringLiteral("paper-code"), QString::number(p.paperCode));
        x.writeAttribute(QStringLiteral("width"), number(p.paperMm.width()));
        x.writeAttribute(QStringLiteral("height"), number(p.paperMm.height()));
        x.writeAttribute(QStringLiteral("orientation"), p.orientation == QPageLayout::Landscape
                                                            ? QStringLiteral("landscape")
                                                            : QStringLiteral("portrait"));
        x.writeAttribute(QStringLiteral("margin-left"), number(p.marginsMm.left()));
        x.writeAttribute(QStringLiteral("margin-top"), number(p.marginsMm.top()));
        x.writeAttribute(QStringLiteral("margin-right"), number(p.marginsMm.right()));
        x.writeAttribute(QStringLiteral("margin-bottom"), number(p.marginsMm.bottom()));
        attr(QStringLiteral("header-on-first-page"), p.headerOnFirstPage, d.headerOnFirstPage);
        attr(QStringLiteral("footer-on-last-page"), p.footerOnLastPage, d.footerOnLastPage);
    }

    void writeBand(const Band &b)
    {
        const Band d;
        x.writeStartElement(QStringLiteral("band"));
        x.writeAttribute(QStringLiteral("kind"), cBandKinds.name(b.kind));
        x.writeAttribute(QStringLiteral("name"), b.name);
        x.writeAttribute(QStringLiteral("height"), number(len(b.heightMm)));
        length(QStringLiteral("width"), b.widthMm, d.widthMm);
        attr(QStringLiteral("dataset"), b.dataSet, d.dataSet);
        attr(QStringLiteral("master-band"), b.masterBand, d.masterBand);
        attr(QStringLiteral("stretch"), b.stretch, d.stretch);
        attr(QStringLiteral("print-if-detail-empty"), b.printIfDetailEmpty, d.printIfDetailEmpty);
        attr(QStringLiteral("print-if-empty"), b.printIfEmpty, d.printIfEmpty);
        attr(QStringLiteral("start-new-page"), b.startNewPage, d.startNewPage);
        attr(QStringLiteral("visible"), b.visible, d.visible);
        attr(QStringLiteral("on-before-print"), b.scriptOnBeforePrint, d.scriptOnBeforePrint);
        extra(b.extra);
        for (const Element &e : b.elements)
            writeElement(e);
        x.writeEndElement();
    }

    void writeElement(const Element &e)
    {
        const Element d;
        x.writeStartElement(QStringLiteral("element"));
        x.writeAttribute(QStringLiteral("kind"), cElementKinds.name(e.kind));
        x.writeAttribute(QStringLiteral("name"), e.name);
        x.writeAttribute(QStringLiteral("left"), number(len(e.rectMm.left())));
        x.writeAttribute(QStringLiteral("top"), number(len(e.rectMm.top())));
        x.writeAttribute(QStringLiteral("width"), number(len(e.rectMm.width())));
        x.writeAttribute(QStringLiteral("height"), number(len(e.rectMm.height())));
        attr(QStringLiteral("dataset"), e.dataSet, d.dataSet);
        attr(QStringLiteral("field"), e.dataField, d.dataField);
        if (e.kind == ElementKind::SystemData)
            x.writeAttribute(QStringLiteral("system"), cSystemFields.name(e.system));
        const int h = int(e.alignment & Qt::AlignHorizontal_Mask);
        const int v = int(e.alignment & Qt::AlignVertical_Mask);
        if (h != int(Qt::AlignLeft))
            x.writeAttribute(QStringLiteral("halign"), cHAlign.name(h));
        if (v != int(Qt::AlignTop))
            x.writeAttribute(QStringLiteral("valign"), cVAlign.name(v));
        attr(QStringLiteral("word-wrap"), e.wordWrap, d.wordWrap);
        attr(QStringLiteral("background"), e.background, d.background);
        if (e.stretch != d.stretch)
            x.writeAttribute(QStringLiteral("stretch"), cStretch.name(e.stretch));
        attr(QStringLiteral("shift-when-overlapped"), e.shiftWhenOverlapped, d.shiftWhenOverlapped);
        attr(QStringLiteral("visible"), e.visible, d.visible);
        attr(QStringLiteral("print-if-empty"), e.printIfEmpty, d.printIfEmpty);
        if (e.kind == ElementKind::Shape)
            x.writeAttribute(QStringLiteral("shape"), cShapes.name(e.shape));
        length(QStringLiteral("pen-width"), e.penWidthMm, d.penWidthMm);
        attr(QStringLiteral("pen-color"), e.penColor, d.penColor);
        attr(QStringLiteral("center"), e.center, d.center);
        attr(QStringLiteral("keep-aspect"), e.keepAspect, d.keepAspect);
        attr(QStringLiteral("stretch-picture"), e.stretchPicture, d.stretchPicture);
        attr(QStringLiteral("high-quality"), e.highQuality, d.highQuality);
        attr(QStringLiteral("transparent"), e.transparent, d.transparent);
        attr(QStringLiteral("transparent-color"), e.transparentColor, d.transparentColor);
        attr(QStringLiteral("on-before-print"), e.scriptOnBeforePrint, d.scriptOnBeforePrint);
        extra(e.extra);
        if (!(e.font == d.font)) {
            x.writeEmptyElement(QStringLiteral("font"));
            x.writeAttribute(QStringLiteral("family"), e.font.family);
            x.writeAttribute(QStringLiteral("size"), number(e.font.pointSize));
            attr(QStringLiteral("bold"), e.font.bold, false);
            attr(QStringLiteral("italic"), e.font.italic, false);
            attr(QStringLiteral("underline"), e.font.underline, false);
            attr(QStringLiteral("strike-out"), e.font.strikeOut, false);
            attr(QStringLiteral("color"), e.font.color, d.font.color);
        }
        if (e.frame.any() || !(e.frame == d.frame)) {
            x.writeEmptyElement(QStringLiteral("frame"));
            attr(QStringLiteral("left"), e.frame.left, false);
            attr(QStringLiteral("top"), e.frame.top, false);
            attr(QStringLiteral("right"), e.frame.right, false);
            attr(QStringLiteral("bottom"), e.frame.bottom, false);
            length(QStringLiteral("width"), e.frame.widthMm, d.frame.widthMm);
            attr(QStringLiteral("color"), e.frame.color, d.frame.color);
        }
        if (!e.text.isEmpty())
            x.writeTextElement(QStringLiteral("text"), e.text);
        if (!e.pictureData.isEmpty())
            x.writeTextElement(QStringLiteral("picture"),
                               QString::fromLatin1(e.pictureData.toBase64()));
        x.writeEndElement();
    }

    QXmlStreamWriter &x;
    const ReportModel &m;
};

// ---- reading ---------------------------------------------------------------

// The offset of the first byte that is not part of well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), or -1.
// A template that declares another encoding is not checked.
qsizetype firstInvalidUtf8(const QByteArray &bytes)
{
    const qsizetype prolog = bytes.indexOf("?>");
    if (bytes.startsWith("<?xml") && prolog > 0) {
        const QByteArray declaration = bytes.left(prolog).toLower();
        const qsizetype at = declaration.indexOf("encoding");
        if (at >= 0 && !declaration.mid(at).contains("utf-8"))
            return -1;
    }
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        uchar low = 0x80, high = 0xbf; // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            if (c == 0xe0)
                low = 0xa0;
            else if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f;
        } else {
            return i;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n)
                return i;
            const uchar next = b[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return i;
        }
        i += more + 1;
    }
    return -1;
}

constexpr double cMaxLengthMm = 10000; // ten metres: nothing real is larger

class Reader
{
public:
    Reader(QIODevice &device, QString source) : x(&device), src(std::move(source)) {}

    ReportModel read()
    {
        ReportModel m;
        if (!x.readNextStartElement())
            fail(QStringLiteral("no contiene un informe"));
        if (x.name() != QLatin1String("report"))
            fail(QStringLiteral("el elemento raíz es <%1>, no <report>").arg(x.name()));
        const QXmlStreamAttributes a = x.attributes();
        where = QStringLiteral("informe");
        m.name = a.value(QStringLiteral("name")).toString();
        m.title = a.value(QStringLiteral("title")).toString();
        const QString unitsText = a.value(QStringLiteral("units")).toString();
        if (unitsText == QLatin1String("units96"))
            m.units = TemplateUnits::Units96;
        else if (unitsText.isEmpty() || unitsText == QLatin1String("mm"))
            m.units = TemplateUnits::Millimetres;
        else
            fail(QStringLiteral("unidad desconocida \"%1\"").arg(unitsText));
        this->units = m.units;
        if (a.hasAttribute(QStringLiteral("script-language")))
            m.scriptLanguage = a.value(QStringLiteral("script-language")).toString();
        known(a, {"name", "title", "units", "script-language"});
        bool pageSeen = false;
        while (x.readNextStartElement()) {
            const auto tag = x.name();
            if (tag == QLatin1String("property")) {
                const QXmlStreamAttributes p = x.attributes();
                m.properties.insert(required(p, "name"),
                                    p.value(QStringLiteral("value")).toString());
                x.skipCurrentElement();
            } else if (tag == QLatin1String("page")) {
                if (pageSeen)
                    fail(QStringLiteral("tiene más de una página"));
                pageSeen = true;
                readPage(m.page);
            } else if (tag == QLatin1String("variable")) {
                const QXmlStreamAttributes v = x.attributes();
                where = QStringLiteral("variable");
                Variable var;
                var.category = v.value(QStringLiteral("category")).toString();
                var.name = required(v, "name");
                var.expression = v.value(QStringLiteral("expression")).toString();
                m.variables.append(var);
                x.skipCurrentElement();
            } else if (tag == QLatin1String("band")) {
                m.bands.append(readBand());
                for (int i = 0; i + 1 < m.bands.size(); ++i)
                    if (m.bands.at(i).name == m.bands.last().name)
                        fail(QStringLiteral("la banda \"%1\" está repetida")
                                 .arg(m.bands.last().name));
            } else if (tag == QLatin1String("script")) {
                where = QStringLiteral("guion");
                m.script = x.readElementText();
                check();
            } else {
                fail(QStringLiteral("elemento desconocido <%1>").arg(tag));
            }
        }
        check();
        if (!pageSeen)
            fail(QStringLiteral("no define la página"));
        return m;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw ReportError(QStringLiteral("La plantilla de informe %1 no es válida (línea %2, %3): "
                                         "%4")
                              .arg(src.isEmpty() ? QString() : u'"' + src + u'"')
                              .arg(x.lineNumber())
                              .arg(where.isEmpty() ? QStringLiteral("inicio") : where, what)
                              .simplified());
    }
    void check() const
    {
        if (x.hasError())
            fail(x.errorString());
    }
    QString required(const QXmlStreamAttributes &a, const char *n) const
    {
        const QString name = QString::fromLatin1(n);
        if (!a.hasAttribute(name))
            fail(QStringLiteral("falta el atributo \"%1\"").arg(name));
        return a.value(name).toString();
    }
    double real(const QXmlStreamAttributes &a, const char *n, double def, bool isLength,
                double max = cMaxLengthMm) const
    {
        const QString name = QString::fromLatin1(n);
        if (!a.hasAttribute(name))
            return def;
        bool ok = false;
        double v = a.value(name).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            fail(QStringLiteral("el atributo \"%1\" no es un número: \"%2\"")
                     .arg(name, a.value(name)));
        if (isLength && units == TemplateUnits::Units96)
            v = unitsToMm(v);
        if (v < -max || v > max)
            fail(QStringLiteral("el atributo \"%1\" está fuera de rango").arg(name));
        return v;
    }
    double size(const QXmlStreamAttributes &a, const char *n, double def, bool isLength) const
    {
        const double v = real(a, n, def, isLength);
        if (v < 0)
            fail(QStringLiteral("el atributo \"%1\" no puede ser negativo").arg(QLatin1String(n)));
        return v;
    }
    bool flag(const QXmlStreamAttributes &a, const char *n, bool def) const
    {
        const QString name = QString::fromLatin1(n);
        if (!a.hasAttribute(name))
            return def;
        const auto v = a.value(name);
        if (v == QLatin1String("true"))
            return true;
        if (v == QLatin1String("false"))
            return false;
        fail(QStringLiteral("el atributo \"%1\" debe ser true o false").arg(name));
    }
    QColor colour(const QXmlStreamAttributes &a, const char *n, const QColor &def) const
    {
        const QString name = QString::fromLatin1(n);
        if (!a.hasAttribute(name))
            return def;
        const QString v = a.value(name).toString();
        if (v.isEmpty())
            return QColor();
        const QColor c = QColor::fromString(v);
        if (!c.isValid() || !v.startsWith(u'#'))
            fail(QStringLiteral("el color \"%1\" de \"%2\" no es válido").arg(v, name));
        return c;
    }
    template <class E>
    E choice(const QXmlStreamAttributes &a, const char *n, const Names<E> &names, E def) const
    {
        const QString name = QString::fromLatin1(n);
        if (!a.hasAttribute(name))
            return def;
        const auto v = names.value(a.value(name).toString());
        if (!v)
            fail(QStringLiteral("valor desconocido \"%1\" para \"%2\"").arg(a.value(name), name));
        return *v;
    }
    // Unknown attributes of bands and elements are kept; elsewhere they are faults.
    void known(const QXmlStreamAttributes &a, std::initializer_list<const char *> names,
               QMap<QString, QString> *keep = nullptr) const
    {
        for (const QXmlStreamAttribute &attribute : a) {
            bool found = false;
            for (const char *n : names)
                found = found || attribute.name() == QLatin1String(n);
            if (found)
                continue;
            if (!keep)
                fail(QStringLiteral("atributo desconocido \"%1\"").arg(attribute.name()));
            keep->insert(attribute.name().toString(), attribute.value().toString());
        }
    }

    void readPage(PageSettings &p)
    {
        where = QStringLiteral("página");
        const QXmlStreamAttributes a = x.attributes();
        known(a, {"paper-code", "width", "height", "orientation", "margin-left", "margin-top",
                  "margin-right", "margin-bottom", "header-on-first-page", "footer-on-last-page"});
        bool ok = true;
        p.paperCode = a.hasAttribute(QStringLiteral("paper-code"))
                          ? a.value(QStringLiteral("paper-code")).toInt(&ok)
                          : p.paperCode;
        if (!ok)
            fail(QStringLiteral("el código de papel no es un número"));
        p.paperMm = QSizeF(size(a, "width", p.paperMm.width(), false),
                           size(a, "height", p.paperMm.height(), false));
        if (p.paperMm.width() < 10 || p.paperMm.height() < 10)
            fail(QStringLiteral("el papel es demasiado pequeño"));
        const QString o = a.value(QStringLiteral("orientation")).toString();
        if (o == QLatin1String("landscape"))
            p.orientation = QPageLayout::Landscape;
        else if (o.isEmpty() || o == QLatin1String("portrait"))
            p.orientation = QPageLayout::Portrait;
        else
            fail(QStringLiteral("orientación desconocida \"%1\"").arg(o));
        p.marginsMm =
            QMarginsF(size(a, "margin-left", 10, false), size(a, "margin-top", 10, false),
                      size(a, "margin-right", 10, false), size(a, "margin-bottom", 10, false));
        p.headerOnFirstPage = flag(a, "header-on-first-page", true);
        p.footerOnLastPage = flag(a, "footer-on-last-page", true);
        x.skipCurrentElement();
    }

    Band readBand()
    {
        const QXmlStreamAttributes a = x.attributes();
        Band b;
        where = QStringLiteral("banda");
        b.name = required(a, "name");
        where = QStringLiteral("banda %1").arg(b.name);
        if (!a.hasAttribute(QStringLiteral("kind")))
            fail(QStringLiteral("falta el atributo \"kind\""));
        b.kind = choice(a, "kind", cBandKinds, b.kind);
        b.heightMm = size(a, "height", 0, true);
        b.widthMm = size(a, "width", 0, true);
        b.dataSet = a.value(QStringLiteral("dataset")).toString();
        b.masterBand = a.value(QStringLiteral("master-band")).toString();
        b.stretch = flag(a, "stretch", b.stretch);
        b.printIfDetailEmpty = flag(a, "print-if-detail-empty", b.printIfDetailEmpty);
        b.printIfEmpty = flag(a, "print-if-empty", b.printIfEmpty);
        b.startNewPage = flag(a, "start-new-page", b.startNewPage);
        b.visible = flag(a, "visible", b.visible);
        b.scriptOnBeforePrint = a.value(QStringLiteral("on-before-print")).toString();
        known(a,
              {"kind", "name", "height", "width", "dataset", "master-band", "stretch",
               "print-if-detail-empty", "print-if-empty", "start-new-page", "visible",
               "on-before-print"},
              &b.extra);
        while (x.readNextStartElement()) {
            if (x.name() != QLatin1String("element"))
                fail(QStringLiteral("elemento desconocido <%1>").arg(x.name()));
            b.elements.append(readElement());
            where = QStringLiteral("banda %1").arg(b.name);
        }
        check();
        return b;
    }

    Element readElement()
    {
        const QXmlStreamAttributes a = x.attributes();
        Element e;
        where = QStringLiteral("elemento");
        e.name = required(a, "name");
        where = QStringLiteral("elemento %1").arg(e.name);
        if (!a.hasAttribute(QStringLiteral("kind")))
            fail(QStringLiteral("falta el atributo \"kind\""));
        e.kind = choice(a, "kind", cElementKinds, e.kind);
        e.rectMm = QRectF(real(a, "left", 0, true), real(a, "top", 0, true),
                          size(a, "width", 0, true), size(a, "height", 0, true));
        e.dataSet = a.value(QStringLiteral("dataset")).toString();
        e.dataField = a.value(QStringLiteral("field")).toString();
        e.system = choice(a, "system", cSystemFields, e.system);
        const int h = choice(a, "halign", cHAlign, int(Qt::AlignLeft));
        const int v = choice(a, "valign", cVAlign, int(Qt::AlignTop));
        e.alignment = Qt::Alignment(h | v);
        e.wordWrap = flag(a, "word-wrap", e.wordWrap);
        e.background = colour(a, "background", e.background);
        e.stretch = choice(a, "stretch", cStretch, e.stretch);
        e.shiftWhenOverlapped = flag(a, "shift-when-overlapped", e.shiftWhenOverlapped);
        e.visible = flag(a, "visible", e.visible);
        e.printIfEmpty = flag(a, "print-if-empty", e.printIfEmpty);
        e.shape = choice(a, "shape", cShapes, e.shape);
        e.penWidthMm = size(a, "pen-width", e.penWidthMm, true);
        e.penColor = colour(a, "pen-color", e.penColor);
        e.center = flag(a, "center", e.center);
        e.keepAspect = flag(a, "keep-aspect", e.keepAspect);
        e.stretchPicture = flag(a, "stretch-picture", e.stretchPicture);
        e.highQuality = flag(a, "high-quality", e.highQuality);
        e.transparent = flag(a, "transparent", e.transparent);
        e.transparentColor = colour(a, "transparent-color", e.transparentColor);
        e.scriptOnBeforePrint = a.value(QStringLiteral("on-before-print")).toString();
        known(a,
              {"kind",
               "name",
               "left",
               "top",
               "width",
               "height",
               "dataset",
               "field",
               "system",
               "halign",
               "valign",
               "word-wrap",
               "background",
               "stretch",
               "shift-when-overlapped",
               "visible",
               "print-if-empty",
               "shape",
               "pen-width",
               "pen-color",
               "center",
               "keep-aspect",
               "stretch-picture",
               "high-quality",
               "transparent",
               "transparent-color",
               "on-before-print"},
              &e.extra);
        while (x.readNextStartElement()) {
            const auto tag = x.name();
            const QXmlStreamAttributes c = x.attributes();
            if (tag == QLatin1String("font")) {
                known(c, {"family", "size", "bold", "italic", "underline", "strike-out", "color"});
                e.font.family = required(c, "family");
                e.font.pointSize = size(c, "size", e.font.pointSize, false);
                if (e.font.pointSize <= 0 || e.font.pointSize > 1000)
                    fail(QStringLiteral("el tamaño de letra está fuera de rango"));
                e.font.bold = flag(c, "bold", false);
                e.font.italic = flag(c, "italic", false);
                e.font.underline = flag(c, "underline", false);
                e.font.strikeOut = flag(c, "strike-out", false);
                e.font.color = colour(c, "color", e.font.color);
                x.skipCurrentElement();
            } else if (tag == QLatin1String("frame")) {
                known(c, {"left", "top", "right", "bottom", "width", "color"});
                e.frame.left = flag(c, "left", false);
                e.frame.top = flag(c, "top", false);
                e.frame.right = flag(c, "right", false);
                e.frame.bottom = flag(c, "bottom", false);
                e.frame.widthMm = size(c, "width", e.frame.widthMm, true);
                e.frame.color = colour(c, "color", e.frame.color);
                x.skipCurrentElement();
            } else if (tag == QLatin1String("text")) {
                e.text = x.readElementText();
            } else if (tag == QLatin1String("picture")) {
                const QByteArray data = x.readElementText().toLatin1();
                const auto decoded = QByteArray::fromBase64Encoding(
                    data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    fail(QStringLiteral("la imagen no está en base64"));
                e.pictureData = *decoded;
            } else {
                fail(QStringLiteral("elemento desconocido <%1>").arg(tag));
            }
            check();
        }
        check();
        return e;
    }

    QXmlStreamReader x;
    QString src;
    QString where;
    TemplateUnits units = TemplateUnits::Millimetres;
};

} // namespace

ReportModel readTemplate(QIODevice &device, const QString &sourceName, qint64 maxBytes)
{
    QByteArray bytes = device.read(maxBytes + 1);
    const QString quoted = sourceName.isEmpty() ? QString() : u'"' + sourceName + u'"';
    if (bytes.size() > maxBytes) {
        throw ReportError(QStringLiteral("La plantilla de informe %1 es demasiado grande (más de "
                                         "%2 MB): no es una plantilla.")
                              .arg(quoted)
                              .arg(qMax<qint64>(1, maxBytes / (1024 * 1024)))
                              .simplified());
    }
    // The XML reader finds a wrong byte when it decodes a whole block, before
    // it counts the lines up to it: the line is counted here.
    if (const qsizetype bad = firstInvalidUtf8(bytes); bad >= 0) {
        const qsizetype lineStart = bytes.lastIndexOf('\n', bad) + 1;
        throw ReportError(QStringLiteral("La plantilla de informe %1 no es válida (línea %2, "
                                         "columna %3): el byte 0x%4 no es texto UTF-8.")
                              .arg(quoted)
                              .arg(bytes.left(bad).count('\n') + 1)
                              .arg(bad - lineStart + 1)
                              .arg(uint(uchar(bytes.at(bad))), 2, 16, QLatin1Char('0'))
                              .simplified());
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return Reader(buffer, sourceName).read();
}

ReportModel loadTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("No se pudo abrir la plantilla de informe \"%1\": %2")
                              .arg(path, file.errorString()));
    return readTemplate(file, QFileInfo(path).fileName());
}

void writeTemplate(const ReportModel &model, QIODevice &device)
{
    QXmlStreamWriter xml(&device);
    Writer(xml, model).write();
    if (xml.hasError())
        throw ReportError(QStringLiteral("No se pudo escribir la plantilla de informe"));
}

QByteArray templateText(const ReportModel &model)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeTemplate(model, buffer);
    return bytes;
}

void saveTemplate(const ReportModel &model, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("No se pudo guardar la plantilla de informe \"%1\": %2")
                              .arg(path, file.errorString()));
    writeTemplate(model, file);
    if (!file.commit())
        throw ReportError(QStringLiteral("No se pudo guardar la plantilla de informe \"%1\": %2")
                              .arg(path, file.errorString()));
}

} // namespace platform::report
