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

// A two-way table between the values of a setting and their spelling in the XML. The Writer goes
// from value to name and Reader::choice() from name to value, so one row serves both directions.
// Both lookups walk the list from the front, and the first matching row wins.
template <class E> struct Names
{
    QList<std::pair<E, QString>> list;
    // A value with no row gives an empty string. The Writer would put that in the file as it is,
    // and Reader::choice() would then refuse it as an unknown value, so a new enumerator needs its
    // row before a model that uses it is saved.
    QString name(E e) const
    {
        for (const auto &[v, n] : list)
            if (v == e)
                return n;
        return QString();
    }
    // The match is exact and case-sensitive: "text" has a row in cElementKinds, while "Text" gives
    // nullopt, which the caller turns into a fault.
    std::optional<E> value(const QString &n) const
    {
        for (const auto &[v, name] : list)
            if (name == n)
                return v;
        return std::nullopt;
    }
};

// The strings in these tables are the file format itself: renaming one makes templates that use
// the old spelling fail to load. The tables live at namespace scope because some attribute rules
// keep a reference to them inside their lambdas, and that reference has to stay valid as long as
// the rules do.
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
// The two halves of an alignment are kept as plain ints so that one rule, alignmentAttribute(),
// can serve both tables. "center" stands in both, as AlignHCenter here and AlignVCenter below, and
// the attribute being read decides which table is asked.
const Names<int> cHAlign{{{int(Qt::AlignLeft), QStringLiteral("left")},
                          {int(Qt::AlignHCenter), QStringLiteral("center")},
                          {int(Qt::AlignRight), QStringLiteral("right")},
                          {int(Qt::AlignJustify), QStringLiteral("justify")}}};
const Names<int> cVAlign{{{int(Qt::AlignTop), QStringLiteral("top")},
                          {int(Qt::AlignVCenter), QStringLiteral("center")},
                          {int(Qt::AlignBottom), QStringLiteral("bottom")}}};

// Fifteen significant digits are as many as a double is certain to carry: 0.1 is written "0.1",
// where 17 digits would give "0.10000000000000001". The decimal separator is a point whatever the
// locale, which is what Reader::real() expects.
QString number(double v)
{
    return QString::number(v, 'g', 15);
}
QString boolean(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
// An invalid colour becomes an empty string, and Reader::colour() turns an empty attribute back
// into an invalid QColor. An opaque colour takes six hex digits; any other takes eight with the
// alpha first, so red with alpha 128 is "#80ff0000". Without the alpha test the transparency would
// be lost on saving.
QString color(const QColor &c)
{
    if (!c.isValid())
        return QString();
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Attribute needs both classes by reference only, but the lambdas in the tables call their members
// and the classes in turn ask for the tables. That circle fixes the order here: these names, the
// declarations of the table functions, the two classes, and the table bodies last.
class Writer;
class Reader;

// How one attribute of a T travels: its name, how the writer writes it
// (usually only when it differs from the default) and how the reader reads
// it. One table per kind of object drives the writer, the reader and the
// names the reader knows.
template <class T> struct Attribute
{
    // The pointer is stored, not the characters, so it has to be a string literal or something
    // else that outlives the table.
    const char *name;
    // `defaults` is a default-constructed T made by Writer::writeAttributes(). A rule that always
    // writes its attribute ignores it. The rule runs while the start tag is still open and must
    // not write content.
    std::function<void(Writer &, const QString &name, const T &value, const T &defaults)> write;
    // Called for each rule whether or not the attribute is present, so the rule itself decides
    // what absence means: either `value` keeps what it holds or it gets a fixed value.
    std::function<void(Reader &, const QXmlStreamAttributes &, const char *name, T &value)> read;
};

const QList<Attribute<PageSettings>> &pageAttributes();
const QList<Attribute<Band>> &bandAttributes();
const QList<Attribute<Element>> &elementAttributes();
const QList<Attribute<FontSpec>> &fontAttributes();
const QList<Attribute<Frame>> &frameAttributes();

// ---- writing ---------------------------------------------------------------

class Writer
{
public:
    // Both arguments are held by reference, so the stream and the model must outlive the Writer;
    // writeTemplate() uses it as a temporary within one statement.
    Writer(QXmlStreamWriter &xml, const ReportModel &model) : x(xml), m(model) {}

    // The attributes of <report> all come before its first child, because QXmlStreamWriter can add
    // an attribute only while the start tag is open. The children follow a fixed order, though the
    // Reader picks them by tag and takes them in another order too. No error is looked for on the
    // way: writeTemplate() asks the stream once at the end.
    void write()
    {
        x.setAutoFormatting(true);
        x.setAutoFormattingIndent(2);
        x.writeStartDocument();
        x.writeStartElement(QStringLiteral("report"));
        attr(QStringLiteral("name"), m.name, QString());
        attr(QStringLiteral("title"), m.title, QString());
        // Stated even when it is the default, since the meaning of each converted length in the
        // file hangs on it.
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

    // The attribute tables' helpers.
    double len(double mm) const { return m.units == TemplateUnits::Units96 ? mmToUnits(mm) : mm; }
    // The overloads are chosen by the type of the value. A bare string literal passed here would
    // go to the bool overload, because a pointer converts to bool more readily than to QString;
    // pass a QString, as the callers do.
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
    // The comparison is made in millimetres, before any conversion, so whether a length is left
    // out does not depend on the template's units or on rounding in the conversion.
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
    // Writes back what Reader::keepUnknown() put aside, in the key order of the map and after the
    // known attributes. The map must not hold a name that is also written by a table or by the
    // caller, as XML forbids the same attribute twice in a tag.
    void extra(const QMap<QString, QString> &e)
    {
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            x.writeAttribute(it.key(), it.value());
    }

    template <class T> void writeAttributes(const QList<Attribute<T>> &table, const T &value)
    {
        // Absence in the file stands for the value of a freshly constructed T. Bands and elements
        // are read into objects constructed the same way, so changing a member's initial value
        // also changes what existing templates mean wherever they leave that attribute out.
        const T defaults;
        for (const Attribute<T> &a : table)
            a.write(*this, QString::fromLatin1(a.name), value, defaults);
    }

    void writePage()
    {
        // An empty element closes itself when the next item is written, so it takes attributes
        // straight after this call and needs no writeEndElement().
        x.writeEmptyElement(QStringLiteral("page"));
        writeAttributes(pageAttributes(), m.page);
    }

    void writeBand(const Band &b)
    {
        x.writeStartElement(QStringLiteral("band"));
        x.writeAttribute(QStringLiteral("kind"), cBandKinds.name(b.kind));
        x.writeAttribute(QStringLiteral("name"), b.name);
        // Kind and name are written by hand and are not in the table, so the reader has to list
        // them as `head` names. The attributes, extras included, must all be out before the first
        // element opens, because that closes the band's start tag.
        writeAttributes(bandAttributes(), b);
        extra(b.extra);
        for (const Element &e : b.elements)
            writeElement(e);
        x.writeEndElement();
    }

    void writeElement(const Element &e)
    {
        // Serves to decide whether the font and frame tags are needed at all; the attributes get
        // their own default object in writeAttributes().
        const Element d;
        x.writeStartElement(QStringLiteral("element"));
        x.writeAttribute(QStringLiteral("kind"), cElementKinds.name(e.kind));
        x.writeAttribute(QStringLiteral("name"), e.name);
        writeAttributes(elementAttributes(), e);
        extra(e.extra);
        // Without a <font> tag the reader leaves the font as a new Element has it, so the tag may
        // be dropped only when the whole font equals that default. Once one member differs the tag
        // is written, and then the family and size go with it.
        if (!(e.font == d.font)) {
            x.writeEmptyElement(QStringLiteral("font"));
            writeAttributes(fontAttributes(), e.font);
        }
        // The tag is left out only when any() is false and the frame equals the default, because
        // its absence makes the reader keep the default frame whole.
        if (e.frame.any() || !(e.frame == d.frame)) {
            x.writeEmptyElement(QStringLiteral("frame"));
            writeAttributes(frameAttributes(), e.frame);
        }
        if (!e.text.isEmpty())
            x.writeTextElement(QStringLiteral("text"), e.text);
        // Binary data cannot stand in XML as it is, hence base64, which toBase64() gives as one
        // run without line breaks. Empty data leaves no tag, and reading leaves the member as
        // constructed.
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
    // Only a declaration at the very first byte counts. If it names an encoding and "utf-8" does
    // not follow in it, the bytes are left to the XML reader. A declaration without an encoding,
    // or no declaration at all, means UTF-8 and the check goes on.
    const qsizetype prolog = bytes.indexOf("?>");
    if (bytes.startsWith("<?xml") && prolog > 0) {
        const QByteArray declaration = bytes.left(prolog).toLower();
        const qsizetype at = declaration.indexOf("encoding");
        if (at >= 0 && !declaration.mid(at).contains("utf-8"))
            return -1;
    }
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Each round starts on the first byte of a character and steps over all of it, so the index
    // never stands inside a sequence. For "ñ", the bytes C3 B1, `more` is 1 and the step is 2.
    for (qsizetype i = 0; i < n;) {
        const uchar c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        // Only the second byte can have a narrower range, and the lead byte sets it. After E0 it
        // starts at A0 and after F0 at 90, which shuts out overlong forms; after ED it ends at 9F,
        // which shuts out surrogates; after F4 it ends at 8F, which stops at U+10FFFF. So ED A0 80
        // fails on A0.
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
            // Reached by a continuation byte with no lead, by C0 and C1, which could only begin
            // overlong forms, and by F5 and above.
            return i;
        }
        for (int k = 1; k <= more; ++k) {
            // A sequence cut off by the end of the data is reported at its lead byte, as is one
            // with a wrong continuation. In a Latin-1 "España" the byte F1 announces three more
            // bytes, the next one is 61, and the offset returned is that of F1.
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

// Walks the XML once from start to end and builds the model as it goes, so one Reader serves one
// read(). The first fault throws ReportError and the half-built model is dropped with the stack; a
// caller gets a whole model or none.
class Reader
{
public:
    // The device must be open for reading and outlive the Reader. The source name is used only in
    // messages and may be empty.
    Reader(QIODevice &device, QString source) : x(&device), src(std::move(source)) {}

    ReportModel read()
    {
        ReportModel m;
        // False here means that no root element was found, which covers empty input as well as a
        // fault in the XML ahead of the root.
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
        // Must be set before the page or a band is read, because real() consults this member to
        // know whether a length needs converting.
        this->units = m.units;
        if (a.hasAttribute(QStringLiteral("script-language")))
            m.scriptLanguage = a.value(QStringLiteral("script-language")).toString();
        // No map is given, so an attribute of <report> outside these four names is a fault.
        keepUnknown(a, [](QStringView name) {
            return among(name, {"name", "title", "units", "script-language"});
        });
        bool pageSeen = false;
        // readNextStartElement() gives the next child and returns false at the end of the parent.
        // That works only if each branch leaves the reader at the end of its own child, by
        // skipping it, reading its text or going through its children; a branch that did not would
        // make the loop take grandchildren for children or stop early.
        while (x.readNextStartElement()) {
            // A view into the reader's current token, good only until the reader moves on. The
            // branches compare it, and the last one quotes it, before anything advances.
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
                // The attributes are copied, since the reader forgets them as soon as it goes to
                // the next token.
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
                // Compares the band just added with each one before it, the bound leaving out the
                // last: with three bands, i takes 0 and 1. A band name has to be unique within the
                // report, and the comparison is case-sensitive.
                for (int i = 0; i + 1 < m.bands.size(); ++i)
                    if (m.bands.at(i).name == m.bands.last().name)
                        fail(QStringLiteral("la banda \"%1\" está repetida")
                                 .arg(m.bands.last().name));
            } else if (tag == QLatin1String("script")) {
                where = QStringLiteral("guion");
                // Takes only text; a tag inside the script raises an error in the reader, which
                // check() reports while `where` still says it is the script. Characters such as
                // "<" therefore have to be escaped or in CDATA.
                m.script = x.readElementText();
                check();
            } else {
                fail(QStringLiteral("elemento desconocido <%1>").arg(tag));
            }
        }
        // The loop ends in the same way at </report> and at an XML error. Without this check a
        // truncated file would pass for a shorter report.
        check();
        if (!pageSeen)
            fail(QStringLiteral("no define la página"));
        return m;
    }

    // The attribute tables' helpers.
    [[noreturn]] void fail(const QString &what) const
    {
        // The line is the one the XML reader has reached, which for a tag spread over several
        // lines, or a long text already read, lies after its beginning. simplified() closes the
        // double space left when there is no source name. Being noreturn lets the functions that
        // end in fail() do without a return.
        throw ReportError(QStringLiteral("La plantilla de informe %1 no es válida (línea %2, %3): "
                                         "%4")
                              .arg(src.isEmpty() ? QString() : u'"' + src + u'"')
                              .arg(x.lineNumber())
                              .arg(where.isEmpty() ? QStringLiteral("inicio") : where, what)
                              .simplified());
    }
    // An error stays set in the reader once it occurs, so a check after a loop still finds one
    // raised inside it.
    void check() const
    {
        if (x.hasError())
            fail(x.errorString());
    }
    // Demands presence, not content: name="" passes.
    QString required(const QXmlStreamAttributes &a, const char *n) const
    {
        const QString name = QString::fromLatin1(n);
        if (!a.hasAttribute(name))
            fail(QStringLiteral("falta el atributo \"%1\"").arg(name));
        return a.value(name).toString();
    }
    // `def` and `max` are in the unit of the result, so for a length `def` is already in
    // millimetres and comes back unconverted. An attribute that is there has to be a finite number
    // within plus or minus `max`.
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
        // Converted before the range check, so the limit is the same physical length in both kinds
        // of template.
        if (isLength && units == TemplateUnits::Units96)
            v = unitsToMm(v);
        if (v < -max || v > max)
            fail(QStringLiteral("el atributo \"%1\" está fuera de rango").arg(name));
        return v;
    }
    // Zero is allowed. The sign is tested on the value real() has already converted and checked
    // against the range, so the fault named first for a wildly negative number is the range.
    double size(const QXmlStreamAttributes &a, const char *n, double def, bool isLength) const
    {
        const double v = real(a, n, def, isLength);
        if (v < 0)
            fail(QStringLiteral("el atributo \"%1\" no puede ser negativo").arg(QLatin1String(n)));
        return v;
    }
    // Only the two words that boolean() writes are accepted; "1", "yes" or "True" is a fault
    // rather than a silent false.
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
        // Present but empty is not the same as absent: empty means an invalid colour, absent means
        // the default. The Writer relies on this when a colour was cleared and the default is a
        // valid one.
        if (v.isEmpty())
            return QColor();
        const QColor c = QColor::fromString(v);
        // QColor also understands names such as "red"; asking for the "#" limits templates to the
        // hex forms.
        if (!c.isValid() || !v.startsWith(u'#'))
            fail(QStringLiteral("el color \"%1\" de \"%2\" no es válido").arg(v, name));
        return c;
    }
    // An absent attribute gives `def` without a fault. Where the attribute is compulsory, as the
    // kind of a band or an element is, the caller has to test for it first.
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
    // Any attribute of `a` that `isKnown` does not name is kept in `keep` when
    // given (bands and elements keep what they do not know), and a fault
    // otherwise.
    template <class Known>
    void keepUnknown(const QXmlStreamAttributes &a, Known isKnown,
                     QMap<QString, QString> *keep = nullptr) const
    {
        for (const QXmlStreamAttribute &attribute : a) {
            if (isKnown(attribute.name()))
                continue;
            if (!keep)
                fail(QStringLiteral("atributo desconocido \"%1\"").arg(attribute.name()));
            keep->insert(attribute.name().toString(), attribute.value().toString());
        }
    }
    static bool among(QStringView name, std::initializer_list<const char *> names)
    {
        return std::any_of(names.begin(), names.end(),
                           [&](const char *n) { return name == QLatin1String(n); });
    }

    // Reads the table's attributes into `value`; any other attribute but the
    // `head` ones (read by the caller) is kept in `keep` when given, and a
    // fault otherwise.
    template <class T>
    void readAttributes(const QList<Attribute<T>> &table, const QXmlStreamAttributes &a, T &value,
                        std::initializer_list<const char *> head = {},
                        QMap<QString, QString> *keep = nullptr)
    {
        // All rules run, in table order, before the unknown names are sorted out. If two rules
        // shared a name, both would read the same attribute.
        for (const Attribute<T> &rule : table)
            rule.read(*this, a, rule.name, value);
        keepUnknown(
            a,
            [&](QStringView name) {
                // A `head` name missing from the list would be taken for unknown and stored in
                // `keep`; the Writer would then write it twice, once by hand and once from the
                // extras. In the same way, an attribute added to a table stops going to the extras
                // from then on.
                return among(name, head) ||
                       std::any_of(table.cbegin(), table.cend(), [&](const Attribute<T> &rule) {
                           return name == QLatin1String(rule.name);
                       });
            },
            keep);
    }

    void readPage(PageSettings &p)
    {
        where = QStringLiteral("página");
        readAttributes(pageAttributes(), x.attributes(), p);
        // Tested after all the attributes are in, so a size left out is judged by the default the
        // page already had. Each side needs at least 10 mm.
        if (p.paperMm.width() < 10 || p.paperMm.height() < 10)
            fail(QStringLiteral("el papel es demasiado pequeño"));
        x.skipCurrentElement();
    }

    // Called with the reader on the <band> start tag, and returns with it on the matching end tag,
    // as the loop in read() needs.
    Band readBand()
    {
        const QXmlStreamAttributes a = x.attributes();
        Band b;
        where = QStringLiteral("banda");
        // Read first, so that the messages for everything that follows can name the band.
        b.name = required(a, "name");
        where = QStringLiteral("banda %1").arg(b.name);
        if (!a.hasAttribute(QStringLiteral("kind")))
            fail(QStringLiteral("falta el atributo \"kind\""));
        // choice() would quietly fall back to the initial kind of a new Band, which is why the
        // presence of the attribute is tested just before.
        b.kind = choice(a, "kind", cBandKinds, b.kind);
        readAttributes(bandAttributes(), a, b, {"kind", "name"}, &b.extra);
        while (x.readNextStartElement()) {
            if (x.name() != QLatin1String("element"))
                fail(QStringLiteral("elemento desconocido <%1>").arg(x.name()));
            b.elements.append(readElement());
            where = QStringLiteral("banda %1").arg(b.name);
        }
        // An XML error also ends the loop above; caught here, it is still reported with the name
        // of the band.
        check();
        return b;
    }

    // Keeps the same contract as readBand(): it starts on the start tag and ends on the end tag.
    // Children may come in any order, and when <text> or <picture> is repeated the last one
    // counts.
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
        readAttributes(elementAttributes(), a, e, {"kind", "name"}, &e.extra);
        while (x.readNextStartElement()) {
            const auto tag = x.name();
            const QXmlStreamAttributes c = x.attributes();
            if (tag == QLatin1String("font")) {
                readAttributes(fontAttributes(), c, e.font);
                // size() has already refused negative values and lets zero through, so this adds
                // the stricter limits of a font: above 0 and up to 1000.
                if (e.font.pointSize <= 0 || e.font.pointSize > 1000)
                    fail(QStringLiteral("el tamaño de letra está fuera de rango"));
                e.font.bold = flag(c, "bold", false);
                e.font.italic = flag(c, "italic", false);
                e.font.underline = flag(c, "underline", false);
                e.font.strikeOut = flag(c, "strike-out", false);
                e.font.color = colour(c, "color", e.font.color);
                x.skipCurrentElement();
            } else if (tag == QLatin1String("frame")) {
                readAttributes(frameAttributes(), c, e.frame);
                x.skipCurrentElement();
            } else if (tag == QLatin1String("text")) {
                e.text = x.readElementText();
            } else if (tag == QLatin1String("picture")) {
                const QByteArray data = x.readElementText().toLatin1();
                // Without the abort option the decoder would skip wrong characters and give
                // damaged picture data with no error. A character outside Latin-1 has become "?"
                // by now, which is not base64 either, so it is caught as well.
                const auto decoded = QByteArray::fromBase64Encoding(
                    data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    fail(QStringLiteral("la imagen no está en base64"));
                e.pictureData = *decoded;
            } else {
                fail(QStringLiteral("elemento desconocido <%1>").arg(tag));
            }
            // readElementText() fails on a nested tag without throwing; checking after each child
            // reports that while the element's name is still in `where`.
            check();
        }
        check();
        return e;
    }

    // Owned here, unlike the stream in the Writer, and read forward only.
    QXmlStreamReader x;
    QString src;
    // The part of the template being read, for the messages of fail(). It is set on entering a
    // part, and read() and readBand() set it again where needed, since nothing restores it on the
    // way out.
    QString where;
    TemplateUnits units = TemplateUnits::Millimetres;
};

// ---- the attributes of each kind of object ---------------------------------
//
// In the order they are written. A member of the model read and written the
// plain way takes one line; the others say how they travel.

template <class T> Attribute<T> flagAttribute(const char *name, bool T::*m)
{
    // An absent attribute leaves the member as it was, which for a new object is the same default
    // the writer compared with. The pointer to member is captured by value and is all that ties
    // the rule to its field.
    return {name,
            [m](Writer &w, const QString &n, const T &v, const T &d) { w.attr(n, v.*m, d.*m); },
            [m](Reader &r, const QXmlStreamAttributes &a, const char *n, T &v) {
                v.*m = r.flag(a, n, v.*m);
            }};
}

template <class T> Attribute<T> textAttribute(const char *name, QString T::*m)
{
    // Presence is tested because value() gives an empty string for a missing attribute, which
    // would wipe out a default that is not empty. An attribute present but empty does set the
    // member to empty.
    return {name,
            [m](Writer &w, const QString &n, const T &v, const T &d) { w.attr(n, v.*m, d.*m); },
            [m](Reader &, const QXmlStreamAttributes &a, const char *n, T &v) {
                if (a.hasAttribute(QLatin1String(n)))
                    v.*m = a.value(QLatin1String(n)).toString();
            }};
}

template <class T> Attribute<T> colourAttribute(const char *name, QColor T::*m)
{
    // Three cases travel: the default is left out, a cleared colour is written as an empty
    // attribute, and any other as hex digits.
    return {name,
            [m](Writer &w, const QString &n, const T &v, const T &d) { w.attr(n, v.*m, d.*m); },
            [m](Reader &r, const QXmlStreamAttributes &a, const char *n, T &v) {
                v.*m = r.colour(a, n, v.*m);
            }};
}

// A length in the template's units, written when it differs from the default.
template <class T> Attribute<T> lengthAttribute(const char *name, double T::*m)
{
    // Goes through size(), so a negative length is refused. The current member is passed as the
    // default in millimetres and is not converted.
    return {name,
            [m](Writer &w, const QString &n, const T &v, const T &d) { w.length(n, v.*m, d.*m); },
            [m](Reader &r, const QXmlStreamAttributes &a, const char *n, T &v) {
                v.*m = r.size(a, n, v.*m, true);
            }};
}

// A length in the template's units, always written.
template <class T>
Attribute<T> placeAttribute(const char *name, double (QRectF::*get)() const,
                            void (QRectF::*set)(qreal), bool mayBeNegative)
{
    // Works for a T with a QRectF named rectMm. The setters given for left and top have to be the
    // moving ones: on a rectangle from 0 to 30, moveLeft(5) gives 5 to 35, while setLeft(5) would
    // shrink the width to 25. With them the result does not depend on the order of the four rules.
    // An absent attribute counts as 0.
    return {name,
            [get](Writer &w, const QString &n, const T &v, const T &) {
                w.x.writeAttribute(n, number(w.len((v.rectMm.*get)())));
            },
            [set, mayBeNegative](Reader &r, const QXmlStreamAttributes &a, const char *n, T &v) {
                (v.rectMm.*set)(mayBeNegative ? r.real(a, n, 0, true) : r.size(a, n, 0, true));
            }};
}

// Millimetres whatever the template's units, always written.
Attribute<PageSettings> pageMillimetres(const char *name, double (*get)(const PageSettings &),
                                        void (*set)(PageSettings &, double), double def)
{
    // A negative `def` is a marker: the absent attribute keeps what the page already holds. Width
    // and height use it; the margins give 10, so an absent margin is 10 mm whatever the page held.
    // In a units96 template width="210" on the page is still 210 mm, while on a band it is
    // converted. The getter and setter are plain function pointers, so only lambdas without
    // captures fit.
    return {
        name,
        [get](Writer &w, const QString &n, const PageSettings &p, const PageSettings &) {
            w.x.writeAttribute(n, number(get(p)));
        },
        [set, get, def](Reader &r, const QXmlStreamAttributes &a, const char *n, PageSettings &p) {
            set(p, r.size(a, n, def < 0 ? get(p) : def, false));
        }};
}

const QList<Attribute<PageSettings>> &pageAttributes()
{
    using P = PageSettings;
    // Built on the first call and shared from then on, like the other tables. The order of the
    // entries is the order of the attributes in the file, so moving one changes the text of each
    // saved template.
    static const QList<Attribute<P>> table{
        {"paper-code",
         [](Writer &w, const QString &n, const P &p, const P &) {
             w.x.writeAttribute(n, QString::number(p.paperCode));
         },
         [](Reader &r, const QXmlStreamAttributes &a, const char *n, P &p) {
             if (!a.hasAttribute(QLatin1String(n)))
                 return;
             bool ok = false;
             // toInt() gives 0 when it fails, so `ok` is what tells a wrong code from a real zero.
             p.paperCode = a.value(QLatin1String(n)).toInt(&ok);
             if (!ok)
                 r.fail(QStringLiteral("el código de papel no es un número"));
         }},
        pageMillimetres(
            "width", [](const P &p) { return p.paperMm.width(); },
            [](P &p, double v) { p.paperMm.setWidth(v); }, -1),
        pageMillimetres(
            "height", [](const P &p) { return p.paperMm.height(); },
            [](P &p, double v) { p.paperMm.setHeight(v); }, -1),
        {"orientation",
         [](Writer &w, const QString &n, const P &p, const P &) {
             w.x.writeAttribute(n, p.orientation == QPageLayout::Landscape
                                       ? QStringLiteral("landscape")
                                       : QStringLiteral("portrait"));
         },
         [](Reader &r, const QXmlStreamAttributes &a, const char *n, P &p) {
             // An absent or empty attribute sets portrait outright instead of keeping the page's
             // current orientation.
             const QString o = a.value(QLatin1String(n)).toString();
             if (o == QLatin1String("landscape"))
                 p.orientation = QPageLayout::Landscape;
             else if (o.isEmpty() || o == QLatin1String("portrait"))
                 p.orientation = QPageLayout::Portrait;
             else
                 r.fail(QStringLiteral("orientación desconocida \"%1\"").arg(o));
         }},
        pageMillimetres(
            "margin-left", [](const P &p) { return p.marginsMm.left(); },
            [](P &p, double v) { p.marginsMm.setLeft(v); }, 10),
        pageMillimetres(
            "margin-top", [](const P &p) { return p.marginsMm.top(); },
            [](P &p, double v) { p.marginsMm.setTop(v); }, 10),
        pageMillimetres(
            "margin-right", [](const P &p) { return p.marginsMm.right(); },
            [](P &p, double v) { p.marginsMm.setRight(v); }, 10),
        pageMillimetres(
            "margin-bottom", [](const P &p) { return p.marginsMm.bottom(); },
            [](P &p, double v) { p.marginsMm.setBottom(v); }, 10),
        flagAttribute("header-on-first-page", &P::headerOnFirstPage),
        flagAttribute("footer-on-last-page", &P::footerOnLastPage),
    };
    return table;
}

const QList<Attribute<Band>> &bandAttributes()
{
    // Kind and name are missing on purpose: readBand() and writeBand() deal with them, as they are
    // compulsory and the messages need the name. The height is always written, and if absent it is
    // read as 0.
    static const QList<Attribute<Band>> table{
        {"height",
         [](Writer &w, const QString &n, const Band &b, const Band &) {
             w.x.writeAttribute(n, number(w.len(b.heightMm)));
         },
         [](Reader &r, const QXmlStreamAttributes &a, const char *n, Band &b) {
             b.heightMm = r.size(a, n, 0, true);
         }},
        lengthAttribute("width", &Band::widthMm),
        textAttribute("dataset", &Band::dataSet),
        textAttribute("master-band", &Band::masterBand),
        flagAttribute("stretch", &Band::stretch),
        flagAttribute("print-if-detail-empty", &Band::printIfDetailEmpty),
        flagAttribute("print-if-empty", &Band::printIfEmpty),
        flagAttribute("start-new-page", &Band::startNewPage),
        flagAttribute("visible", &Band::visible),
        textAttribute("on-before-print", &Band::scriptOnBeforePrint),
    };
    return table;
}

// One of the names of `names`; `written` says whether an element writes it.
template <class E>
Attribute<Element> choiceAttribute(const char *name, const Names<E> &names, E Element::*m,
                                   bool (*written)(const Element &, const Element &))
{
    // `names` is captured by reference and must be one of the constant tables above, not a
    // temporary. `written` governs writing only; reading accepts the attribute on an element of
    // whatever kind and otherwise leaves the member alone.
    return {name,
            [&names, m, written](Writer &w, const QString &n, const Element &e, const Element &d) {
                if (written(e, d))
                    w.x.writeAttribute(n, names.name(e.*m));
            },
            [&names, m](Reader &r, const QXmlStreamAttributes &a, const char *n, Element &e) {
                e.*m = r.choice(a, n, names, e.*m);
            }};
}

// One half of the alignment; absent, the left or the top.
Attribute<Element> alignmentAttribute(const char *name, const Names<int> &names, Qt::Alignment mask,
                                      Qt::Alignment absent)
{
    // Works on the bits under `mask` alone, so the two halves can be read in either order. Both
    // sides use `absent`, not the alignment of a new Element, as the value that needs no
    // attribute.
    return {name,
            [&names, mask, absent](Writer &w, const QString &n, const Element &e, const Element &) {
                // The half must be one of the values in `names`; a combination or no bit at all
                // would be written as an empty name, which choice() refuses.
                const int half = int(e.alignment & mask);
                if (half != int(absent))
                    w.x.writeAttribute(n, names.name(half));
            },
            [&names, mask, absent](Reader &r, const QXmlStreamAttributes &a, const char *n,
                                   Element &e) {
                const int half = r.choice(a, n, names, int(absent));
                // Clears this half and puts in the new one, keeping the other. With right and top,
                // 0x22, reading valign="bottom" clears the vertical bits to leave 0x02 and adds
                // 0x40, giving 0x42, right and bottom.
                e.alignment = Qt::Alignment(int(e.alignment & ~mask) | half);
            }};
}

const QList<Attribute<Element>> &elementAttributes()
{
    using E = Element;
    // The system field and the shape are written whenever the element is of the kind that uses
    // them, even at their default, while the stretch mode is written only when it differs. A new
    // member of Element needs one entry here to be saved, loaded and recognised as a known
    // attribute.
    static const QList<Attribute<E>> table{
        placeAttribute<E>("left", &QRectF::left, &QRectF::moveLeft, true),
        placeAttribute<E>("top", &QRectF::top, &QRectF::moveTop, true),
        placeAttribute<E>("width", &QRectF::width, &QRectF::setWidth, false),
        placeAttribute<E>("height", &QRectF::height, &QRectF::setHeight, false),
        textAttribute("dataset", &E::dataSet),
        textAttribute("field", &E::dataField),
        choiceAttribute<SystemField>(
            "system", cSystemFields, &E::system,
            [](const E &e, const E &) { return e.kind == ElementKind::SystemData; }),
        alignmentAttribute("halign", cHAlign, Qt::AlignHorizontal_Mask, Qt::AlignLeft),
        alignmentAttribute("valign", cVAlign, Qt::AlignVertical_Mask, Qt::AlignTop),
        flagAttribute("word-wrap", &E::wordWrap),
        colourAttribute("background", &E::background),
        choiceAttribute<StretchMode>("stretch", cStretch, &E::stretch,
                                     [](const E &e, const E &d) { return e.stretch != d.stretch; }),
        flagAttribute("shift-when-overlapped", &E::shiftWhenOverlapped),
        flagAttribute("visible", &E::visible),
        flagAttribute("print-if-empty", &E::printIfEmpty),
        choiceAttribute<ShapeKind>(
            "shape", cShapes, &E::shape,
            [](const E &e, const E &) { return e.kind == ElementKind::Shape; }),
        lengthAttribute("pen-width", &E::penWidthMm),
        colourAttribute("pen-color", &E::penColor),
        flagAttribute("center", &E::center),
        flagAttribute("keep-aspect", &E::keepAspect),
        flagAttribute("stretch-picture", &E::stretchPicture),
        flagAttribute("high-quality", &E::highQuality),
        flagAttribute("transparent", &E::transparent),
        colourAttribute("transparent-color", &E::transparentColor),
        textAttribute("on-before-print", &E::scriptOnBeforePrint),
    };
    return table;
}

const QList<Attribute<FontSpec>> &fontAttributes()
{
    using F = FontSpec;
    // A font names its family and size always; its styles only when set.
    const auto style = [](const char *name, bool F::*m) {
        // Takes the name from the plain flag rule and replaces both directions. They measure
        // against false, not against the default font, so a <font> tag without "bold" means not
        // bold whatever a new FontSpec says; the two must be changed together.
        Attribute<F> a = flagAttribute(name, m);
        a.write = [m](Writer &w, const QString &n, const F &f, const F &) {
            w.attr(n, f.*m, false);
        };
        a.read = [m](Reader &r, const QXmlStreamAttributes &c, const char *n, F &f) {
            f.*m = r.flag(c, n, false);
        };
        return a;
    };
    static const QList<Attribute<F>> table{
        {"family",
         [](Writer &w, const QString &n, const F &f, const F &) {
             w.x.writeAttribute(n, f.family);
         },
         [](Reader &r, const QXmlStreamAttributes &c, const char *n, F &f) {
             // The one compulsory attribute in this table: a <font> tag without a family is a
             // fault, whereas a missing size keeps the default.
             f.family = r.required(c, n);
         }},
        {"size",
         [](Writer &w, const QString &n, const F &f, const F &) {
             w.x.writeAttribute(n, number(f.pointSize));
         },
         [](Reader &r, const QXmlStreamAttributes &c, const char *n, F &f) {
             f.pointSize = r.size(c, n, f.pointSize, false);
         }},
        style("bold", &F::bold),
        style("italic", &F::italic),
        style("underline", &F::underline),
        style("strike-out", &F::strikeOut),
        colourAttribute("color", &F::color),
    };
    return table;
}

const QList<Attribute<Frame>> &frameAttributes()
{
    // A side is drawn or not; absent, not.
    const auto side = [](const char *name, bool Frame::*m) {
        // The same replacement as for the font styles. It holds only once there is a <frame> tag;
        // with no tag at all, the sides are those of a new Frame.
        Attribute<Frame> a = flagAttribute(name, m);
        a.write = [m](Writer &w, const QString &n, const Frame &f, const Frame &) {
            w.attr(n, f.*m, false);
        };
        a.read = [m](Reader &r, const QXmlStreamAttributes &c, const char *n, Frame &f) {
            f.*m = r.flag(c, n, false);
        };
        return a;
    };
    static const QList<Attribute<Frame>> table{
        side("left", &Frame::left),
        side("top", &Frame::top),
        side("right", &Frame::right),
        side("bottom", &Frame::bottom),
        lengthAttribute("width", &Frame::widthMm),
        colourAttribute("color", &Frame::color),
    };
    return table;
}

} // namespace

// Reads from the device's current position to its end or to the limit, then parses from memory, so
// the device need not allow seeking. Both early checks come before the XML reader sees a byte.
ReportModel readTemplate(QIODevice &device, const QString &sourceName, qint64 maxBytes)
{
    // One byte more than allowed is enough to tell that the input is too large without loading the
    // rest. With a limit of 100, 101 bytes read means too large, and exactly 100 is accepted.
    // `maxBytes` must leave room for the addition.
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
    // The buffer refers to `bytes` without copying; both live until read() has returned the
    // finished model.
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
    // Messages about the content carry only the file name, while the failure to open above gives
    // the whole path.
    return readTemplate(file, QFileInfo(path).fileName());
}

// The device must be open for writing. When this throws, part of the text may already have gone to
// the device, so a caller that must not leave half a template has to write somewhere it can
// discard, as saveTemplate() does.
void writeTemplate(const ReportModel &model, QIODevice &device)
{
    QXmlStreamWriter xml(&device);
    Writer(xml, model).write();
    if (xml.hasError())
        throw ReportError(QStringLiteral("No se pudo escribir la plantilla de informe"));
}

// Gives the same bytes that saveTemplate() puts in a file, as both go through writeTemplate().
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
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If
    // writeTemplate() throws, the file object is destroyed without a commit and the template that
    // was there before stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("No se pudo guardar la plantilla de informe \"%1\": %2")
                              .arg(path, file.errorString()));
    writeTemplate(model, file);
    // Errors of the final flush and rename show up only here, so success is not known until
    // commit() returns true.
    if (!file.commit())
        throw ReportError(QStringLiteral("No se pudo guardar la plantilla de informe \"%1\": %2")
                              .arg(path, file.errorString()));
}

} // namespace platform::report
