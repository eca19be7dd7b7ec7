// The designer's page view: paints the document's bands and elements and
// turns mouse and keys into edits of the document. It keeps no copy of the
// model; it paints whatever the document holds after each change.
#include "platform/report/designer/designerpageview.h"

#include "platform/report/designer/designerdocument.h"
#include "platform/report/engine/model.h"
#include "platform/report/engine/paintfont.h"
#include "platform/report/engine/units.h"

#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform::report {

namespace {

// Layout of the page in widget pixels. These sizes stay the same at every zoom, while band areas
// and elements scale with it; boxes() stacks the bands from them, and painting, hit testing and
// sizeHint() share that result.
constexpr double cCaptionPx = 16; // the strip that names a band
constexpr double cBandGapPx = 6;
constexpr double cLeftPx = 16;
constexpr double cTopPx = 10;
constexpr double cGripPx = 4; // half the side of a resize handle

// Sides a drag moves: a move drags all four, a handle one or two.
enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, All = Left | Top | Right | Bottom };

// Page bands, master data and the detail bands have their own tints; the remaining kinds share the
// grey default.
QColor captionColor(BandKind kind)
{
    switch (kind) {
    case BandKind::PageHeader:
    case BandKind::PageFooter:
        return QColor(0xd9, 0xe6, 0xf5);
    case BandKind::MasterData:
        return QColor(0xe2, 0xf0, 0xd9);
    case BandKind::DetailData:
    case BandKind::SubDetail:
        return QColor(0xf5, 0xec, 0xd0);
    default:
        return QColor(0xe8, 0xe8, 0xe8);
    }
}

// Stands in for a value that is known when the report is printed, so the designer shows where it
// will appear.
QString systemToken(SystemField field)
{
    switch (field) {
    case SystemField::PageNumber:
        return QStringLiteral("[PAGE#]");
    case SystemField::PageCount:
        return QStringLiteral("[TOTALPAGES#]");
    case SystemField::Date:
        return QStringLiteral("[DATE]");
    case SystemField::Time:
        return QStringLiteral("[TIME]");
    case SystemField::DateTime:
        return QStringLiteral("[DATE] [TIME]");
    case SystemField::ReportTitle:
        return QStringLiteral("[TITLE]");
    case SystemField::DetailCount:
        return QStringLiteral("[LINE#]");
    }
    return QString();
}

QString fieldToken(const Element &e)
{
    // Both names are filled in by one arg() call, so a percent sign inside the first is not taken
    // for a placeholder. Data set Clientes and field Nombre give [Clientes."Nombre"].
    return QStringLiteral("[%1.\"%2\"]").arg(e.dataSet, e.dataField);
}

// What an element shows at design time: its text as written, expressions
// in their brackets.
QString designText(const Element &e)
{
    switch (e.kind) {
    case ElementKind::DataText:
        return fieldToken(e);
    case ElementKind::SystemData:
        // Text that already holds a bracket is shown as written. Otherwise it acts as a prefix:
        // "Página " with the page number field shows "Página [PAGE#]".
        return e.text.contains(QLatin1Char('[')) ? e.text : e.text + systemToken(e.system);
    default:
        return e.text;
    }
}

} // namespace

// State and geometry behind the view. Positions are computed afresh from the document's model on
// each call, so there is no cached layout to refresh after an edit; what persists is the zoom, the
// drag in progress and the decoded pictures.
class DesignerPageViewPrivate
{
public:
    DesignerPageViewPrivate(DesignerPageView *owner, DesignerDocument *document)
        : q(owner), doc(document)
    {
    }

    DesignerPageView *q;
    // Not owned, and read on every paint, so the document has to outlive the view.
    DesignerDocument *doc;
    double zoom = 1.0;

    // A drag in progress.
    int edges = 0;
    // A press sets either this or edges, not both: a band's height is being dragged, or an element
    // is.
    bool bandDrag = false;
    QPointF pressPos;
    QRectF startRect; // mm: the element's rect, or the band's height as its height
    // The merge key of the current drag. Moves of one drag share it and form one undo step; the
    // next press makes a new one, so two drags stay separate.
    QString dragKey;
    int drags = 0;
    // Mutable because painting is const yet fills it. Entries stay for the life of the view.
    mutable QHash<QByteArray, QImage> images; // decoded pictures by content

    // Pixels per millimetre. At 96 dpi and zoom 1 this is 96 / 25.4, about 3.78. The horizontal
    // dpi serves both axes, so proportions are kept.
    double k() const { return zoom * q->logicalDpiX() / cMmPerInch; }

    double bandWidthPx(const Band &b) const
    {
        // A width of zero or less means the band takes the printable width of the page.
        const double mm = b.widthMm > 0 ? b.widthMm : doc->model().page.printableWidthMm();
        return mm * k();
    }

    // Rectangles of every band's caption and area, in widget coordinates.
    struct BandBox
    {
        // Points into the document's model, so a box is good only until the next edit.
        const Band *band;
        QRectF caption;
        QRectF area;
    };
    QList<BandBox> boxes() const
    {
        QList<BandBox> out;
        // With 4 pixels per millimetre, a first band 7 mm high has its caption from y = 10 to 26
        // and its area from 26 to 54; the next caption starts at 60.
        double y = cTopPx;
        for (const Band &b : doc->model().bands) {
            const double w = bandWidthPx(b);
            const QRectF caption(cLeftPx, y, w, cCaptionPx);
            // At least one pixel, so a band of zero height can still be seen and its bottom edge
            // dragged.
            const QRectF area(cLeftPx, y + cCaptionPx, w, std::max(1.0, b.heightMm * k()));
            out.append({&b, caption, area});
            y = area.bottom() + cBandGapPx;
        }
        return out;
    }

    QRectF toPx(const BandBox &box, const QRectF &mm) const
    {
        // Element positions are relative to the band's area. At 4 pixels per millimetre, an
        // element at (10, 2) in an area starting at (16, 26) lands at (56, 34).
        return QRectF(box.area.left() + mm.left() * k(), box.area.top() + mm.top() * k(),
                      mm.width() * k(), mm.height() * k());
    }

    QList<QRectF> grips(const QRectF &r) const
    {
        // Nine squares, row by row from the top left. The order matters: index 4 is the centre,
        // which has no handle, and gripAt() pairs its table with these positions.
        QList<QRectF> out;
        const double xs[] = {r.left(), r.center().x(), r.right()};
        const double ys[] = {r.top(), r.center().y(), r.bottom()};
        for (double y : ys)
            for (double x : xs)
                out << QRectF(x - cGripPx, y - cGripPx, 2 * cGripPx, 2 * cGripPx);
        return out;
    }

    // The sides a grab at `pos` drags for the selected element's rect `r`:
    // 0 when no handle is there.
    int gripAt(const QRectF &r, const QPointF &pos) const
    {
        // The extra pixel around each square makes handles easier to grab. Where they overlap the
        // first match wins: on a line of zero height the three rows coincide, so its right end
        // counts as Right | Top.
        const QList<QRectF> g = grips(r);
        static const int sides[] = {Left | Top, Top,           Right | Top, Left,          0,
                                    Right,      Left | Bottom, Bottom,      Right | Bottom};
        for (int i = 0; i < g.size(); ++i)
            if (sides[i] && g.at(i).adjusted(-1, -1, 1, 1).contains(pos))
                return sides[i];
        return 0;
    }

    const QImage &picture(const QByteArray &bytes) const
    {
        // Keyed by content, so a picture is not decoded again when an edit replaces the model, and
        // equal pictures share one entry. Data that cannot be decoded is kept as a null image and
        // not retried on each paint.
        const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        auto it = images.find(key);
        if (it == images.end())
            it = images.insert(key, QImage::fromData(bytes));
        return it.value();
    }

    void paintElement(QPainter &p, const Element &e, const QRectF &r) const
    {
        // Elements that will not print are drawn faint instead of left out, so they can still be
        // selected. The opacity is reset at the end of the function, so an early return would fade
        // what follows.
        if (!e.visible)
            p.setOpacity(0.45);
        if (e.background.isValid())
            p.fillRect(r, e.background);
        switch (e.kind) {
        case ElementKind::Line: {
            // The pen is at least one pixel wide: 0.1 mm at 3.78 pixels per millimetre would be
            // 0.38 and becomes 1.
            QPen pen(e.penColor, std::max(1.0, e.penWidthMm * k()));
            // The default square cap would extend the line by half its width past both ends.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            // Drawn corner to corner: zero height gives a horizontal line, zero width a vertical
            // one.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case ElementKind::Shape: {
            p.setPen(QPen(e.penColor, std::max(1.0, e.penWidthMm * k())));
            p.setBrush(Qt::NoBrush);
            if (e.shape == ShapeKind::HorizontalLine)
                p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            else if (e.shape == ShapeKind::VerticalLine)
                p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
            else
                p.drawRect(r);
            break;
        }
        case ElementKind::Picture: {
            // The conditional yields a temporary QImage whose life the reference extends, so it
            // does not refer into the hash. Copying a QImage shares its pixels and is cheap.
            const QImage &image = e.pictureData.isEmpty() ? QImage() : picture(e.pictureData);
            if (!image.isNull()) {
                QSizeF size = image.size();
                // With the aspect kept, a 400 x 200 image in a 120 x 120 box becomes 120 x 60, at
                // the top left unless centring moves it 30 down.
                size.scale(r.size(), e.keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
                QRectF target(r.topLeft(), size);
                if (e.center)
                    target.moveCenter(r.center());
                p.drawImage(target, image);
            } else {
                // A picture from a field: where it goes and what it shows.
                p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
                p.drawRect(r);
                p.drawLine(r.topLeft(), r.bottomRight());
                p.drawLine(r.bottomLeft(), r.topRight());
                p.setPen(Qt::darkGray);
                p.setFont(paintFont(FontSpec{}, k() * 0.8, q));
                p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, fieldToken(e));
            }
            break;
        }
        default: {
            p.setFont(paintFont(e.font, k(), q));
            p.setPen(e.font.color.isValid() ? e.font.color : QColor(Qt::black));
            int flags = int(e.alignment);
            if (e.wordWrap)
                flags |= Qt::TextWordWrap;
            // Text larger than its box runs over the edge instead of being cut, so the user sees
            // that it does not fit.
            p.drawText(r, flags | Qt::TextDontClip, designText(e));
            break;
        }
        }
        // The sides are drawn one by one because each can be switched on separately, and last so
        // that the background does not cover them.
        if (e.frame.any()) {
            p.setPen(QPen(e.frame.color, std::max(1.0, e.frame.widthMm * k())));
            if (e.frame.left)
                p.drawLine(r.topLeft(), r.bottomLeft());
            if (e.frame.top)
                p.drawLine(r.topLeft(), r.topRight());
            if (e.frame.right)
                p.drawLine(r.topRight(), r.bottomRight());
            if (e.frame.bottom)
                p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        p.setOpacity(1.0);
    }

    // The element under `pos`, the topmost (last drawn) first.
    bool hit(const QPointF &pos, QString *band, QString *element) const
    {
        // Returns true with an empty element when the position is on a band but on none of its
        // elements. When it returns false, neither output has been written.
        const QList<BandBox> all = boxes();
        for (const BandBox &box : all) {
            // The three extra pixels below match the reach of the height drag in
            // mousePressEvent(). An element overhanging its band further than that cannot be hit
            // on the part outside.
            if (!box.caption.united(box.area).adjusted(0, 0, 0, 3).contains(pos))
                continue;
            *band = box.band->name;
            const QList<Element> &list = box.band->elements;
            // Later elements are painted over earlier ones, so the search runs backwards.
            for (auto it = list.crbegin(); it != list.crend(); ++it) {
                // Lines are zero high or wide: grabbed within a few pixels.
                const QRectF r = toPx(box, it->rectMm).normalized().adjusted(-3, -3, 3, 3);
                if (r.contains(pos)) {
                    *element = it->name;
                    return true;
                }
            }
            element->clear();
            return true;
        }
        return false;
    }

    const BandBox *boxOf(const QList<BandBox> &all, const QString &band) const
    {
        // The result points into the list passed in, so the caller has to keep that list in a
        // variable while using it.
        for (const BandBox &b : all)
            if (b.band->name == band)
                return &b;
        return nullptr;
    }
};

DesignerPageView::DesignerPageView(DesignerDocument *document, QWidget *parent)
    : QWidget(parent), d(std::make_unique<DesignerPageViewPrivate>(this, document))
{
    setObjectName(QStringLiteral("designerPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // over the handles.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    // The size follows from the bands' heights and widths, so a changed model may need a larger or
    // smaller widget as well as a repaint.
    connect(document, &DesignerDocument::changed, this, [this] {
        updateGeometry();
        resize(sizeHint());
        update();
    });
    // A new selection leaves the size alone, so a repaint is enough. The overload has to be picked
    // because update() has several.
    connect(document, &DesignerDocument::selectionChanged, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
}

DesignerPageView::~DesignerPageView() = default;

double DesignerPageView::zoom() const
{
    return d->zoom;
}

void DesignerPageView::setZoom(double zoom)
{
    // Limits the view to between a quarter and four times its natural size, for the wheel as well
    // as for direct callers.
    d->zoom = std::clamp(zoom, 0.25, 4.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

double DesignerPageView::pixelsPerMm() const
{
    return d->k();
}

QRectF DesignerPageView::bandRect(const QString &band) const
{
    const auto all = d->boxes();
    const auto *box = d->boxOf(all, band);
    // The area without its caption strip, or an empty rectangle for an unknown name.
    return box ? box->area : QRectF();
}

QRectF DesignerPageView::elementRect(const QString &element) const
{
    const auto all = d->boxes();
    // Goes by name over the bands in order and takes the first match, so it relies on element
    // names being unique in the report.
    for (const auto &box : all)
        if (const Element *e = box.band->element(element))
            return d->toPx(box, e->rectMm);
    return QRectF();
}

QSize DesignerPageView::sizeHint() const
{
    // With one band whose area ends at y = 54, the height is 54 + 6 + 10 = 70. Rounding up keeps a
    // fraction of a pixel from being cut off.
    const auto all = d->boxes();
    double w = d->doc->model().page.printableWidthMm() * d->k();
    double h = cTopPx;
    for (const auto &box : all) {
        w = std::max(w, box.area.width());
        h = box.area.bottom() + cBandGapPx;
    }
    return QSize(int(std::ceil(w + 2 * cLeftPx)), int(std::ceil(h + cTopPx)));
}

void DesignerPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto all = d->boxes();
    const QString selBand = d->doc->selectedBand();
    const QString selElement = d->doc->selectedElement();
    QFont captionFont = font();
    // Captions keep this size at every zoom, as their strip does.
    captionFont.setPointSizeF(8);
    for (const auto &box : all) {
        const Band &b = *box.band;
        p.fillRect(box.caption, captionColor(b.kind));
        // The strip is marked only when the band itself is selected; with an element selected, the
        // handles show the selection.
        p.setPen(b.name == selBand && selElement.isEmpty() ? QPen(Qt::blue, 2) : QPen(Qt::gray));
        p.drawRect(box.caption);
        p.setFont(captionFont);
        p.setPen(Qt::black);
        QString caption =
            QStringLiteral("%1: %2").arg(b.name, DesignerDocument::bandCaption(b.kind));
        if (!b.dataSet.isEmpty())
            caption += QStringLiteral(" (%1)").arg(b.dataSet);
        p.drawText(box.caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);

        p.fillRect(box.area, Qt::white);
        p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DotLine));
        p.drawRect(box.area);
        // Painting elements changes pen, brush and font; restoring afterwards keeps that from
        // leaking into what follows.
        p.save();
        for (const Element &e : b.elements) {
            const QRectF r = d->toPx(box, e.rectMm);
            // Design outline of text boxes, which print no frame of their own.
            if (e.kind != ElementKind::Line && !e.frame.any()) {
                p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1, Qt::DotLine));
                p.drawRect(r);
            }
            d->paintElement(p, e, r);
        }
        p.restore();
        // Drawn after the band's elements, so that none of them hides the outline and handles of
        // the selected one.
        if (b.name == selBand && !selElement.isEmpty()) {
            if (const Element *e = b.element(selElement)) {
                const QRectF r = d->toPx(box, e->rectMm);
                p.setPen(QPen(QColor(0x20, 0x60, 0xe0), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                p.setPen(QColor(0x20, 0x60, 0xe0));
                p.setBrush(Qt::white);
                const auto g = d->grips(r);
                for (int i = 0; i < g.size(); ++i)
                    if (i != 4)
                        p.drawRect(g.at(i));
                // This lies outside the save and restore pair. With the white brush left on,
                // drawRect() would paint over the coloured caption of the next band.
                p.setBrush(Qt::NoBrush);
            }
        }
    }
}

void DesignerPageView::mousePressEvent(QMouseEvent *event)
{
    // Comes before the button check, so a press with another button also brings the arrow and
    // Delete keys here.
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    // What a press does is decided in order: a handle of the selected element, then a band's
    // bottom edge, then the element or band under the mouse. The first match sets the drag state
    // that mouseMoveEvent() reads.
    d->edges = 0;
    d->bandDrag = false;
    d->pressPos = pos;
    d->dragKey = QStringLiteral("drag%1").arg(++d->drags);

    // A handle of the selected element first: it lies partly outside the element.
    if (const Element *e = d->doc->currentElement()) {
        const QRectF r = elementRect(e->name);
        if (const int edges = d->gripAt(r, pos)) {
            d->edges = edges;
            d->startRect = e->rectMm;
            return;
        }
    }
    // The bottom edge of a band changes its height.
    const auto all = d->boxes();
    for (const auto &box : all) {
        if (std::abs(pos.y() - box.area.bottom()) <= 3 && pos.x() >= box.area.left() &&
            pos.x() <= box.area.right()) {
            QString band, element;
            // An element lying on the edge takes the press; the band is dragged only where there
            // is none.
            if (!d->hit(pos, &band, &element) || element.isEmpty()) {
                d->doc->select(box.band->name);
                d->bandDrag = true;
                d->startRect = QRectF(0, 0, 0, box.band->heightMm);
                return;
            }
        }
    }
    QString band, element;
    if (!d->hit(pos, &band, &element)) {
        // A press outside the bands clears the selection and starts no drag.
        d->doc->select(QString());
        return;
    }
    d->doc->select(band, element);
    if (const Element *e = d->doc->currentElement()) {
        // The press that selects an element can also move it, with no second press needed.
        d->edges = All;
        d->startRect = e->rectMm;
    }
}

void DesignerPageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        // Tell what a press here would do.
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (const Element *e = d->doc->currentElement()) {
            // The same test as in mousePressEvent(), so the cursor agrees with what a press on a
            // handle would start.
            const int edges = d->gripAt(elementRect(e->name), pos);
            if (edges == (Left | Top) || edges == (Right | Bottom))
                shape = Qt::SizeFDiagCursor;
            else if (edges == (Right | Top) || edges == (Left | Bottom))
                shape = Qt::SizeBDiagCursor;
            else if (edges == Left || edges == Right)
                shape = Qt::SizeHorCursor;
            else if (edges == Top || edges == Bottom)
                shape = Qt::SizeVerCursor;
        }
        setCursor(shape);
        return;
    }
    // Measured from the press, not from the previous event, and applied to startRect. Rounding
    // does not add up over a drag, and an element pushed against the edge follows the mouse again
    // once it comes back.
    const QPointF deltaMm = (pos - d->pressPos) / d->k();
    if (d->bandDrag) {
        const QString band = d->doc->selectedBand();
        const double height = std::max(0.0, d->startRect.height() + deltaMm.y());
        d->doc->edit(
            tr("Cambiar el alto de %1").arg(band),
            [&](ReportModel &m) { m.band(band)->heightMm = std::round(height * 100) / 100; },
            d->dragKey);
        return;
    }
    // Small shakes during a click stay below three pixels and create no undo step.
    if (!d->edges || !d->doc->currentElement() || (pos - d->pressPos).manhattanLength() < 3)
        return;
    // Hundredths of a millimetre: what the eye can place with a mouse.
    const auto snap = [](double mm) { return std::round(mm * 100) / 100; };
    // Works in millimetres on a copy of the starting rectangle; the model receives the finished
    // result below.
    QRectF r = d->startRect;
    const double dx = snap(deltaMm.x());
    const double dy = snap(deltaMm.y());
    if (d->edges == All) {
        r.translate(dx, dy);
        r.moveTopLeft(QPointF(std::max(0.0, r.left()), std::max(0.0, r.top())));
    } else {
        // A side stops at the opposite one, so the rectangle cannot turn inside out. With left 10
        // and right 30, dragging the left side by 25 gives 35, held at 30: width 0. Left and top
        // also stop at the band's edge.
        if (d->edges & Left)
            r.setLeft(std::min(r.right(), std::max(0.0, r.left() + dx)));
        if (d->edges & Right)
            r.setRight(std::max(r.left(), r.right() + dx));
        if (d->edges & Top)
            r.setTop(std::min(r.bottom(), std::max(0.0, r.top() + dy)));
        if (d->edges & Bottom)
            r.setBottom(std::max(r.top(), r.bottom() + dy));
    }
    const QString band = d->doc->selectedBand();
    const QString element = d->doc->selectedElement();
    // The model changes during the drag, and the resulting changed() signal repaints the view. The
    // shared key folds these edits into one step.
    d->doc->edit(
        d->edges == All ? tr("Mover %1").arg(element) : tr("Cambiar el tamaño de %1").arg(element),
        [&](ReportModel &m) { m.band(band)->element(element)->rectMm = r; }, d->dragKey);
}

void DesignerPageView::mouseReleaseEvent(QMouseEvent *)
{
    // Nothing is left to apply here, since the moves have already edited the document.
    d->edges = 0;
    d->bandDrag = false;
}

void DesignerPageView::keyPressEvent(QKeyEvent *event)
{
    // One report unit a press, ten with Ctrl; Shift resizes instead of moving.
    const double step = cMmPerUnit * ((event->modifiers() & Qt::ControlModifier) ? 10 : 1);
    // With Shift the arrows change the size: right and down enlarge, left and up shrink.
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        delta = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        delta = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        delta = QPointF(0, step);
        break;
    case Qt::Key_Delete:
        d->doc->deleteSelection();
        return;
    case Qt::Key_Escape:
        // Goes from an element up to its band; with a band already selected this changes nothing.
        d->doc->select(d->doc->selectedBand());
        return;
    default:
        // Keys not used here go to the base class, so that a parent widget can still handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    // A run of presses on one element merges into one undo step. Moving Memo1 gives "keys:0:Memo1"
    // and resizing it "keys:1:Memo1", so the two stay separate steps.
    const QString key = QStringLiteral("keys:%1:%2").arg(resize).arg(d->doc->selectedElement());
    if (resize)
        d->doc->resizeSelection(QSizeF(delta.x(), delta.y()), key);
    else
        d->doc->moveSelection(delta, key);
}

void DesignerPageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event instead of a normal press, so
    // selecting what is under the mouse has to be done here.
    mousePressEvent(event);
    if (d->doc->currentElement())
        emit editRequested();
}

void DesignerPageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120 units. Integer division drops smaller turns: 90 gives 0 and no
        // zoom, while 240 gives two notches and a factor of 1.5625.
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0)
            setZoom(d->zoom * std::pow(1.25, notches));
        // Accepted even when the zoom stays the same, so that a parent does not scroll while Ctrl
        // is held.
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

} // namespace platform::report
