// A band's elements evaluated, measured, grown, shifted and placed.
#include "platform/report/engine/bandlayout.h"

#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/expression.h"
#include "platform/report/engine/units.h"

#include <algorithm>
#include <numeric>

namespace platform::report {

// Runs in passes: every element is evaluated and measured, then shifted, then the band's height is
// settled, then elements that fill the band are extended. Each result points into `band.elements`,
// so that list must stay unchanged until place() has used it. The result keeps the design's order,
// which is also the drawing order.
QList<Placed> BandLayout::layout(Band &band, double &height)
{
    QList<Placed> placed;
    // Elements parked beyond the band's right edge are kept in the design but
    // never print.
    const double bandWidth = band.widthMm > 0 ? band.widthMm : m_printableWidthMm;
    for (Element &element : band.elements) {
        // This comes before the hook, so a parked element's script does not run either. In a 190
        // mm band an element starting at 190 is skipped, while one starting at 189 is kept even if
        // it sticks out.
        if (element.rectMm.left() >= bandWidth - 1e-6)
            continue;
        // The hook runs before anything is read from the element, because it may change its
        // visibility, text or place.
        m_hooks.beforePrint(element);
        if (!element.visible)
            continue;
        Placed p;
        p.element = &element;
        // A copy grows and moves; the element keeps its design place, which the shifting below
        // compares against and the next layout of the band starts from.
        p.rect = element.rectMm;
        switch (element.kind) {
        case ElementKind::Text:
            p.text = m_expressions.evaluate(element.text, element.name);
            break;
        case ElementKind::DataText: {
            // An unbound slot prints nothing; so does a dataset without a
            // current row (closed or empty), whatever fields it will have.
            if (element.dataSet.isEmpty())
                break;
            DataCursor *c = m_cursors.cursor(element.dataSet, element.name);
            if (c->isEmpty())
                break;
            if (!element.dataField.isEmpty())
                p.text = m_cursors.cursorWith(element.dataSet, element.dataField, element.name)
                             ->displayText(element.dataField);
            break;
        }
        case ElementKind::Label:
            p.text = element.text;
            break;
        case ElementKind::SystemData:
            p.text = m_expressions.systemText(element);
            break;
        case ElementKind::Picture: {
            // The element's own picture is used only without a full binding. A bound one on an
            // empty dataset leaves the image at -1 and does not fall back to it; the element is
            // still placed, with background and frame.
            QByteArray bytes = element.pictureData;
            if (!element.dataSet.isEmpty() && !element.dataField.isEmpty()) {
                DataCursor *c = m_cursors.cursor(element.dataSet, element.name);
                if (c->isEmpty())
                    break;
                bytes = m_cursors.cursorWith(element.dataSet, element.dataField, element.name)
                            ->value(element.dataField)
                            .toByteArray();
            }
            p.image = m_doc.imageIndex(bytes);
            break;
        }
        case ElementKind::Line:
        case ElementKind::Shape:
            break;
        }
        const bool isText =
            element.kind == ElementKind::Text || element.kind == ElementKind::DataText ||
            element.kind == ElementKind::Label || element.kind == ElementKind::SystemData;
        if (isText) {
            // Leaving here drops the whole element, background and frame included, and it no
            // longer pushes the elements below it.
            if (p.text.isEmpty() && !element.printIfEmpty)
                continue;
            p.font = m_doc.fontIndex(element.font);
            const double gap = element.kind == ElementKind::Text ? cTextGapX : 0;
            // The edge named by the alignment stays where it was designed. For an element from 10
            // to 50 and a needed width of 20, right alignment gives 30 to 50, centring 20 to 40
            // and left alignment 10 to 30.
            if (element.autoSize) {
                const double width = m_measurer.textWidth(p.text, element.font, p.font) + 2 * gap;
                if (element.alignment & Qt::AlignRight)
                    p.rect.setLeft(p.rect.right() - width);
                else if (element.alignment & Qt::AlignHCenter)
                    p.rect.setLeft(p.rect.center().x() - width / 2);
                // setLeft() keeps the right edge, so a centred element gets its final width only
                // here.
                p.rect.setWidth(width);
            }
            // The width is held at 0.1 mm or more, so that gaps wider than the element do not give
            // a negative one. An auto-sized element was fitted to its text and is not wrapped
            // again.
            p.lines = m_measurer.measure(p.text, element.font, p.font,
                                         qMax(0.1, p.rect.width() - 2 * gap),
                                         element.wordWrap && !element.autoSize);
            p.textHeight = p.lines.height;
            if (element.stretch != StretchMode::None) {
                const double gapY = element.kind == ElementKind::Text ? cTextGapY : 0;
                // Stretching only grows: with no gap, 12 mm of text makes a 5 mm element 12 mm
                // high, and 3 mm of text leaves it at 5.
                p.rect.setHeight(qMax(p.rect.height(), p.textHeight + 2 * gapY));
            }
        }
        // Checked once per kept element, so a run past its limits stops in the middle of a band
        // and not only after it.
        m_hooks.checkLimits(element.name);
        placed.append(std::move(p));
    }

    // Elements below a grown or moved one move down by as much when it reaches
    // them; top to bottom, so that a moved element pushes the next one in turn.
    QList<int> order(placed.size());
    // Indexes are sorted instead of the elements, so that the drawing order is kept. The sort is
    // stable: elements with the same top stay in design order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return placed.at(a).element->rectMm.top() < placed.at(b).element->rectMm.top();
    });
    for (int n = 0; n < order.size(); ++n) {
        Placed &p = placed[order.at(n)];
        if (!p.element->shiftWhenOverlapped)
            continue;
        const double top = p.element->rectMm.top();
        double shift = 0;
        // Elements earlier in the order already have their final place, so one look back is
        // enough.
        for (int m = 0; m < n; ++m) {
            const Placed &above = placed.at(order.at(m));
            const QRectF design = above.element->rectMm;
            // Elements designed at the same top are neighbours and do not push each other.
            if (design.top() >= top)
                continue;
            // The widths compared are those after auto-sizing, and edges that just touch count as
            // side by side.
            const bool sideBySide = above.rect.right() <= p.rect.left() + 1e-6 ||
                                    above.rect.left() >= p.rect.right() - 1e-6;
            // Growth and shift together. If an element designed from 0 to 5 grows to 12, it moved
            // 7; one designed at 6 is reached and goes to 13, keeping its 1 mm gap. Had the first
            // grown only to 5.5, the second would stay at 6. With several above, the largest move
            // counts, not their sum.
            const double moved = above.rect.bottom() - design.bottom();
            if (!sideBySide && moved > 1e-9 && above.rect.bottom() > top + 1e-6)
                shift = qMax(shift, moved);
        }
        p.rect.translate(0, shift);
    }

    // A band that may stretch grows to hold its elements; others keep their height.
    height = band.heightMm;
    if (band.stretch)
        for (const Placed &p : placed)
            height = qMax(height, p.rect.bottom());
    // This needs the final height, so it comes last. In a band grown to 26 mm an element with its
    // top at 4 becomes 22 mm high; one already reaching further down is not cut.
    for (Placed &p : placed)
        if (p.element->stretch == StretchMode::GrowToTallest)
            p.rect.setBottom(qMax(p.rect.bottom(), height));
    return placed;
}

// Each element's primitives are added from back to front: background, content, frame. Lines and
// shapes leave the loop early and get neither background nor frame of their own.
void BandLayout::place(const QList<Placed> &placed, PreparedPage &page, double x, double y) const
{
    for (const Placed &p : placed) {
        const Element &e = *p.element;
        const QRectF r = p.rect.translated(x, y);
        switch (e.kind) {
        case ElementKind::Line: {
            Primitive line;
            line.kind = Primitive::Line;
            // The painter draws a line from the rectangle's top left to its bottom right corner,
            // so a flat rectangle gives a horizontal line and any other a diagonal.
            line.rectMm = r;
            line.color = e.penColor;
            line.penWidthMm = e.penWidthMm;
            line.element = e.name;
            page.primitives.append(std::move(line));
            continue;
        }
        case ElementKind::Shape: {
            Primitive s;
            s.element = e.name;
            s.color = e.penColor;
            s.penWidthMm = e.penWidthMm;
            if (e.shape == ShapeKind::Rectangle) {
                s.kind = Primitive::Rect;
                s.rectMm = r;
                s.fill = e.background;
            } else {
                s.kind = Primitive::Line;
                // A line shape runs through the middle of its element: a horizontal one in a 10 mm
                // high element lies 5 mm below its top.
                s.rectMm = e.shape == ShapeKind::HorizontalLine
                               ? QRectF(QPointF(r.left(), r.center().y()),
                                        QPointF(r.right(), r.center().y()))
                               : QRectF(QPointF(r.center().x(), r.top()),
                                        QPointF(r.center().x(), r.bottom()));
            }
            page.primitives.append(std::move(s));
            continue;
        }
        default:
            break;
        }
        if (e.background.isValid()) {
            Primitive back;
            back.kind = Primitive::Rect;
            back.rectMm = r;
            back.fill = e.background;
            back.element = e.name;
            page.primitives.append(std::move(back));
        }
        if (e.kind == ElementKind::Picture) {
            if (p.image >= 0) {
                QSizeF size = m_doc.imageSizeMm(p.image);
                // Without stretching a picture is only ever reduced, and keeps its proportions: 40
                // x 20 mm in a 20 x 20 element becomes 20 x 10. Stretching also enlarges, and
                // fills the whole element unless the proportions are kept.
                if (e.stretchPicture || size.width() > r.width() || size.height() > r.height())
                    size.scale(r.size(), e.keepAspect || !e.stretchPicture ? Qt::KeepAspectRatio
                                                                           : Qt::IgnoreAspectRatio);
                QRectF target(r.topLeft(), size);
                if (e.center)
                    target.moveCenter(r.center());
                Primitive img;
                img.kind = Primitive::Image;
                img.rectMm = target;
                img.image = p.image;
                img.element = e.name;
                page.primitives.append(std::move(img));
            }
        } else {
            const double gapX = e.kind == ElementKind::Text ? cTextGapX : 0;
            const double gapY = e.kind == ElementKind::Text ? cTextGapY : 0;
            double top = r.top() + gapY;
            // Centring ignores the gap: 12 mm of text in a 20 mm element starts 4 mm down. Text
            // taller than the element starts above its top.
            if (e.alignment & Qt::AlignVCenter)
                top = r.top() + (r.height() - p.textHeight) / 2;
            else if (e.alignment & Qt::AlignBottom)
                top = r.bottom() - gapY - p.textHeight;
            // Vertical alignment is already in `top`; each line is centred in a box of its own
            // height.
            const int flags = int(e.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            // With 4 mm lines in a 10 mm element, the line at 8 is kept whole though it ends at
            // 12, and the one at 12 is dropped. The first line, at 0, is exempt from the cut.
            for (const MeasuredLine &line : p.lines.lines) {
                // What does not fit in a fixed element is cut, as on screen.
                if (line.text.isEmpty() || (top + line.top >= r.bottom() - 1e-6 && line.top > 0))
                    continue;
                Primitive t;
                t.kind = Primitive::Text;
                t.rectMm =
                    QRectF(r.left() + gapX, top + line.top, r.width() - 2 * gapX, line.height);
                t.text = line.text;
                t.shaped = line.shaped;
                t.font = p.font;
                t.color = e.font.color;
                t.flags = flags;
                t.element = e.name;
                page.primitives.append(std::move(t));
            }
        }
        if (e.frame.any()) {
            // The frame follows the grown and shifted rectangle and is added last, so it lies over
            // the background and the content.
            const auto side = [&](bool on, QPointF a, QPointF b) {
                if (!on)
                    return;
                Primitive l;
                l.kind = Primitive::Line;
                l.rectMm = QRectF(a, b);
                l.color = e.frame.color;
                l.penWidthMm = e.frame.widthMm;
                l.element = e.name;
                page.primitives.append(std::move(l));
            };
            side(e.frame.left, r.topLeft(), r.bottomLeft());
            side(e.frame.top, r.topLeft(), r.topRight());
            side(e.frame.right, r.topRight(), r.bottomRight());
            side(e.frame.bottom, r.bottomLeft(), r.bottomRight());
        }
    }
}

} // namespace platform::report
