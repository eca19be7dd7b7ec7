#pragma once

#include "platform/core/export.h"

// The report model: page settings, bands in printing order and the elements
// they hold, variables and script. A template file (template.h) stores it;
// prepare (prepare.h) turns it into a document of pages. Positions and sizes
// are millimetres, left and top relative to the band.

#include <QColor>
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform::report {

struct VANDRA_EXPORT FontSpec
{
    QString family = QStringLiteral("Arial"); // design family; the platform maps it to Liberation
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;

    friend bool operator==(const FontSpec &, const FontSpec &) = default;
};

struct VANDRA_EXPORT Frame
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double widthMm = 0.26; // one 1/96 inch unit
    QColor color = Qt::black;

    bool any() const { return left || top || right || bottom; }
    friend bool operator==(const Frame &, const Frame &) = default;
};

enum class ElementKind {
    Text,       // fixed text with bracketed expressions: [ds."FIELD"], [PAGE#], [DATE], [var]...
    DataText,   // the display text of one field of a dataset
    Label,      // a fixed caption, printed as written (no expressions)
    SystemData, // page number, date, time, report title, printed-row count...
    Line,       // a straight line from the rect's top-left to its bottom-right corner
    Shape,      // rectangle or ruled line inside the rect
    Picture,    // an image from a blob field (dataSet/dataField) or from pictureData
};

enum class SystemField {
    PageNumber,
    PageCount,
    Date,
    Time,
    DateTime,
    ReportTitle,
    DetailCount, // rows printed by the report's first master data band so far
};

enum class ShapeKind { Rectangle, HorizontalLine, VerticalLine };

enum class StretchMode {
    None,          // keeps its design height
    Grow,          // grows to the height its text needs
    GrowToTallest, // grows to its text, then down to the bottom of the (grown) band
};

struct VANDRA_EXPORT Element
{
    ElementKind kind = ElementKind::Text;
    QString name;
    QRectF rectMm;

    QString text;      // Text: template with expressions; Label: caption; SystemData: prefix
    QString dataSet;   // DataText and Picture: report name of the dataset
    QString dataField; // DataText and Picture: field name (or alias)
    SystemField system = SystemField::PageNumber;

    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    Frame frame;
    QColor background; // invalid: transparent
    StretchMode stretch = StretchMode::None;
    bool shiftWhenOverlapped = false; // moves down when an element above grows over it
    bool visible = true;
    bool printIfEmpty = true; // false: nothing prints when the evaluated text is empty
    // Text kinds: the width follows the text on one line, the edge the
    // alignment names staying put (left, right, or the centre).
    bool autoSize = false;

    // Line and shape.
    ShapeKind shape = ShapeKind::Rectangle;
    double penWidthMm = 0.26;
    QColor penColor = Qt::black;

    // Picture.
    QByteArray pictureData; // a fixed image (PNG, BMP, JPEG) when no field is named
    bool center = true;
    bool keepAspect = true;
    bool stretchPicture = false; // scale to the rect (keepAspect still applies)
    bool highQuality = false;
    bool transparent = false;
    QColor transparentColor = Qt::white;

    // Before each print of the element, on the run's copy of it: what the
    // handler changes (text, visible, font) stays for its later prints, as a
    // caption set per row does.
    QString scriptOnBeforePrint;
    std::function<void(Element &)> BeforePrint;

    // Attributes a template carries that the engine does not interpret; kept
    // so that a load followed by a save writes them back unchanged.
    QMap<QString, QString> extra;
};

enum class BandKind {
    ReportTitle,  // once, at the top of the first page
    PageHeader,   // top of every page (of the first one unless headerOnFirstPage is off)
    ColumnHeader, // below the page header on every page
    MasterData,   // once per row of its dataset
    DetailData,   // once per row of its dataset, after each print of masterBand
    SubDetail,    // as DetailData: linked to masterBand, printed after it
    Summary,      // once, after the last master row
    PageFooter,   // bottom of every page (of the last one unless footerOnLastPage is off)
};

struct VANDRA_EXPORT Band
{
    BandKind kind = BandKind::MasterData;
    QString name;
    double heightMm = 0;
    double widthMm = 0;   // 0: the printable width
    QString dataSet;      // data bands: report name of the dataset they walk
    QString masterBand;   // DetailData, SubDetail: the band after whose every print they run
    bool stretch = false; // may grow to hold its growing elements
    bool printIfDetailEmpty = true; // data band: prints even when its detail bands have no row
    bool printIfEmpty = false;      // data band: prints once with empty values when no row
    bool startNewPage = false;
    bool visible = true;

    // Before each print of the band, on the run's copy. Setting `print` to
    // false skips this print (the band's details still run).
    QString scriptOnBeforePrint;
    std::function<void(Band &band, bool &print)> BeforePrint;
    std::function<void(Band &band)> AfterPrint;

    QList<Element> elements;
    QMap<QString, QString> extra;

    Element *element(const QString &name);
    const Element *element(const QString &name) const;
};

struct VANDRA_EXPORT PageSettings
{
    QSizeF paperMm{215.9, 279.4}; // portrait width x height
    int paperCode = 1;            // 1 letter, 9 A4: the code the template records
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};
    bool headerOnFirstPage = true;
    bool footerOnLastPage = true;

    QSizeF pageSizeMm() const; // paper in the current orientation
    double printableWidthMm() const;
    double printableHeightMm() const;
};

struct VANDRA_EXPORT Variable
{
    QString category; // starts with a blank, as templates mark categories
    QString name;
    QString expression; // empty: the value comes from the report's OnGetValue
};

// Unit in which a template writes places and sizes; the model is always mm.
enum class TemplateUnits { Millimetres, Units96 };

struct VANDRA_EXPORT ReportModel
{
    QString name;
    QString title;
    PageSettings page;
    QList<Band> bands; // in printing order
    QList<Variable> variables;
    QString scriptLanguage = QStringLiteral("JavaScript");
    QString script;
    TemplateUnits units = TemplateUnits::Millimetres;
    // false: when the first master data band's dataset has no rows, the
    // report prints nothing (a document without pages).
    bool printIfEmpty = true;
    QMap<QString, QString> properties; // report settings the engine keeps but does not use

    Band *band(const QString &name);
    const Band *band(const QString &name) const;
    Element *element(const QString &name); // searched in every band
    const Element *element(const QString &name) const;
    Band *bandOf(const QString &elementName);
};

// A new report as the designer proposes it: A4 portrait, 10 mm margins,
// Arial 10 pt, no bands.
VANDRA_EXPORT ReportModel newReportModel();

} // namespace platform::report
