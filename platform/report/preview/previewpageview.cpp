// The preview's page area. Pages are laid out in a column at the current
// scale; a paint draws only the pages that meet the exposed region, each
// from its primitives, so a page turn or a zoom costs one or two pages.
#include "platform/report/preview/previewpageview.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/units.h"

#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform::report {

namespace {

constexpr int cGap = 12;                    // pixels around and between pages
constexpr double cZoomStep = 1.25;          // one wheel notch or zoom button
const QColor cBackground(0x80, 0x80, 0x80); // the desk the pages lie on
const QColor cShadow(0x50, 0x50, 0x50);
// Pictures kept of the viewport are not worth their memory beyond a 4K screen.
constexpr qint64 cMaxPicturePixels = qint64(3840) * 2160;

} // namespace

class PreviewPageViewPrivate
{
public:
    explicit PreviewPageViewPrivate(PreviewPageView *owner) : q(owner) {}

    PreviewPageView *q;
    std::shared_ptr<const PageLayout> layout;
    PreviewPageView::ZoomMode mode = PreviewPageView::FitWidth;
    double zoom = 1.0;
    QList<double> tops; // page tops in pixels of the content at the current zoom
    double contentWidth = 0;
    double contentHeight = 0;
    int current = -1;
    QList<PreviewPageView::Highlight> highlights;

    // What the viewport shows at the scroll positions of the current page
    // and of the pages before and after it, painted while the window is
    // idle: a page turn then copies a picture instead of painting a page.
    // A picture is the same paint on an image of the screen's own format,
    // so it is the same pixels; any change to what a position shows
    // (layout, zoom, size, marks) makes them all stale.
    struct Picture
    {
        QImage image;
        QPoint scroll;
        quint64 version = 0;
    };
    QList<Picture> pictures;
    quint64 version = 0; // of what each scroll position shows
    QImage::Format screenFormat = QImage::Format_Invalid;
    bool picturesScheduled = false;
    // What the last relayout laid out, to tell a change from a repeat.
    const PageLayout *laidOut = nullptr;
    double laidOutZoom = 0;
    QSize laidOutArea;

    double screenPixelsPerMm() const { return q->logicalDpiX() / cMmPerInch; }
    double pixelsPerMm() const { return zoom * screenPixelsPerMm(); }
    int count() const { return layout ? layout->pageCount() : 0; }
    QSizeF pageSizePx(int page) const { return layout->pageSizeMm(page) * pixelsPerMm(); }

    QPoint scroll() const
    {
        return QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    }

    // Page rectangle in viewport coordinates.
    QRectF pageRect(int page) const { return pageRect(page, scroll()); }
    QRectF pageRect(int page, QPoint scroll) const
    {
        const QSizeF size = pageSizePx(page);
        const double x =
            (std::max(contentWidth, double(q->viewport()->width())) - size.width()) / 2;
        return QRectF(QPointF(x - scroll.x(), tops.at(page) - scroll.y()), size);
    }

    // Where setCurrentPage scrolls to for a page.
    QPoint scrollFor(int page) const
    {
        const QScrollBar *v = q->verticalScrollBar();
        return QPoint(q->horizontalScrollBar()->value(),
                      std::clamp(int(tops.at(page)) - cGap, v->minimum(), v->maximum()));
    }

    double fittedZoom() const
    {
        if (count() == 0 || mode == PreviewPageView::FixedZoom)
            return zoom;
        const QSize area = q->viewport()->size() - QSize(2 * cGap, 2 * cGap);
        QSizeF widest;
        for (int i = 0; i < count(); ++i) {
            const QSizeF s = layout->pageSizeMm(i);
            widest = widest.expandedTo(s);
        }
        if (widest.isEmpty())
            return zoom;
        const double k = screenPixelsPerMm();
        double z = std::max(1, area.width()) / (widest.width() * k);
        if (mode == PreviewPageView::FitPage) {
            const QSizeF page = layout->pageSizeMm(std::max(0, current));
            z = std::min(std::max(1, area.width()) / (page.width() * k),
                         std::max(1, area.height()) / (page.height() * k));
        }
        return std::clamp(z, PreviewPageView::cMinZoom, PreviewPageView::cMaxZoom);
    }

    void relayout()
    {
        tops.clear();
        contentWidth = 0;
        double y = cGap;
        for (int i = 0; i < count(); ++i) {
            const QSizeF s = pageSizePx(i);
            tops << y;
            y += s.height() + cGap;
            contentWidth = std::max(contentWidth, s.width() + 2 * cGap);
        }
        contentHeight = y;
        if (laidOut != layout.get() || laidOutZoom != zoom ||
            laidOutArea != q->viewport()->size()) {
            laidOut = layout.get();
            laidOutZoom = zoom;
            laidOutArea = q->viewport()->size();
            ++version;
        }
        QScrollBar *v = q->verticalScrollBar();
        QScrollBar *h = q->horizontalScrollBar();
        const QSize area = q->viewport()->size();
        v->setRange(0, std::max(0, int(std::ceil(contentHeight)) - area.height()));
        v->setPageStep(area.height());
        v->setSingleStep(20);
        h->setRange(0, std::max(0, int(std::ceil(contentWidth)) - area.width()));
        h->setPageStep(area.width());
        h->setSingleStep(20);
    }

    // The page under the upper third of the viewport counts as the one being read.
    int pageAtViewport() const
    {
        if (tops.isEmpty())
            return -1;
        const double y = q->verticalScrollBar()->value() + q->viewport()->height() / 3.0;
        const auto it = std::upper_bound(tops.cbegin(), tops.cend(), y);
        return std::max(0, int(it - tops.cbegin()) - 1);
    }

    void updateCurrent()
    {
        const int page = pageAtViewport();
        if (page != current) {
            current = page;
            emit q->currentPageChanged(current);
        }
    }

    // Changes the zoom keeping the content point `anchor` (viewport
    // coordinates) where it is on the screen.
    void applyZoom(double newZoom, QPointF anchor)
    {
        newZoom = std::clamp(newZoom, PreviewPageView::cMinZoom, PreviewPageView::cMaxZoom);
        const bool changed = !qFuzzyCompare(newZoom, zoom);
        const double ratio = newZoom / zoom;
        const QPointF content(q->horizontalScrollBar()->value() + anchor.x(),
                              q->verticalScrollBar()->value() + anchor.y());
        const int keep = current;
        zoom = newZoom;
        relayout();
        if (keep >= 0 && anchor.isNull()) {
            // From the buttons: the current page's top stays at the top.
            q->verticalScrollBar()->setValue(int(tops.at(keep)) - cGap);
        } else {
            q->horizontalScrollBar()->setValue(int(content.x() * ratio - anchor.x()));
            q->verticalScrollBar()->setValue(int(content.y() * ratio - anchor.y()));
        }
        updateCurrent();
        q->viewport()->update();
        if (changed)
            emit q->zoomChanged(zoom);
    }

    void refit() { applyZoom(fittedZoom(), QPointF()); }

    void paintContent(QPainter &painter, const QRect &exposedRect, QPoint at) const;

    const QImage *picture(QPoint at) const
    {
        const qreal dpr = q->viewport()->devicePixelRatio();
        const QSize size = q->viewport()->size() * dpr;
        for (const Picture &p : pictures)
            if (p.scroll == at && p.version == version && p.image.size() == size &&
                p.image.devicePixelRatio() == dpr)
                return &p.image;
        return nullptr;
    }

    void schedulePictures()
    {
        if (picturesScheduled)
            return;
        picturesScheduled = true;
        // After the events waiting, one picture a turn of the event loop:
        // input that comes meanwhile is never kept waiting for long.
        QTimer::singleShot(0, q, [this] { paintPicture(); });
    }

    // Paints the first picture missing, drops those no longer wanted.
    void paintPicture()
    {
        picturesScheduled = false;
        const QWidget *area = q->viewport();
        const qreal dpr = area->devicePixelRatio();
        const QSize size = area->size() * dpr;
        if (!layout || current < 0 || !q->isVisible() || screenFormat == QImage::Format_Invalid ||
            size.isEmpty() || qint64(size.width()) * size.height() > cMaxPicturePixels) {
            pictures.clear();
            return;
        }
        QList<QPoint> wanted{scrollFor(current)};
        if (current + 1 < count())
            wanted << scrollFor(current + 1);
        if (current > 0)
            wanted << scrollFor(current - 1);
        pictures.removeIf([&](const Picture &p) {
            return p.version != version || p.image.size() != size ||
                   p.image.devicePixelRatio() != dpr || !wanted.contains(p.scroll);
        });
        for (const QPoint &at : std::as_const(wanted)) {
            if (picture(at))
                continue;
            Picture p{QImage(size, screenFormat), at, version};
            if (p.image.isNull())
                return; // no memory for it: pages are painted as they show
            p.image.setDevicePixelRatio(dpr);
            // Fonts are sized for the device's resolution, and a painter on
            // the viewport starts with its pen and font.
            p.image.setDotsPerMeterX(qRound(area->logicalDpiX() * 1000 / cMmPerInch));
            p.image.setDotsPerMeterY(qRound(area->logicalDpiY() * 1000 / cMmPerInch));
            {
                QPainter painter(&p.image);
                painter.setPen(QPen(area->palette().brush(area->foregroundRole()), 1));
                painter.setFont(area->font());
                paintContent(painter, area->rect(), at);
            }
            pictures << std::move(p);
            if (pictures.size() < wanted.size())
                schedulePictures();
            return;
        }
    }
};

PreviewPageView::PreviewPageView(QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<PreviewPageViewPrivate>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

PreviewPageView::~PreviewPageView() = default;

void PreviewPageView::setPageLayout(std::shared_ptr<const PageLayout> layout)
{
    d->layout = std::move(layout);
    d->highlights.clear();
    // Another layout may come at the address of one gone.
    d->pictures.clear();
    ++d->version;
    d->current = d->count() > 0 ? 0 : -1;
    d->relayout();
    verticalScrollBar()->setValue(0);
    d->refit();
    viewport()->update();
    emit currentPageChanged(d->current);
}

const PageLayout *PreviewPageView::pageLayout() const
{
    return d->layout.get();
}

int PreviewPageView::pageCount() const
{
    return d->count();
}

int PreviewPageView::currentPage() const
{
    return d->current;
}

void PreviewPageView::setCurrentPage(int page)
{
    if (d->count() == 0)
        return;
    page = std::clamp(page, 0, d->count() - 1);
    if (d->mode == FitPage && page != d->current) {
        // Pages of another size get their own fit.
        d->current = page;
        d->applyZoom(d->fittedZoom(), QPointF());
    }
    verticalScrollBar()->setValue(int(d->tops.at(page)) - cGap);
    if (d->current != page) {
        // The last pages cannot scroll to the top: they are current all the same.
        d->current = page;
        emit currentPageChanged(page);
    }
    viewport()->update();
}

PreviewPageView::ZoomMode PreviewPageView::zoomMode() const
{
    return d->mode;
}

void PreviewPageView::setZoomMode(ZoomMode mode)
{
    d->mode = mode;
    d->refit();
}

double PreviewPageView::zoom() const
{
    return d->zoom;
}

void PreviewPageView::setZoom(double zoom)
{
    d->mode = FixedZoom;
    d->applyZoom(zoom, QPointF());
}

void PreviewPageView::zoomIn()
{
    setZoom(d->zoom * cZoomStep);
}

void PreviewPageView::zoomOut()
{
    setZoom(d->zoom / cZoomStep);
}

void PreviewPageView::setHighlights(QList<Highlight> highlights)
{
    d->highlights = std::move(highlights);
    ++d->version;
    viewport()->update();
}

void PreviewPageView::ensureVisible(int page, const QRectF &rectMm)
{
    if (page < 0 || page >= d->count())
        return;
    const double k = d->pixelsPerMm();
    const QRectF page0 = d->pageRect(page);
    const QRectF r(page0.x() + rectMm.x() * k, page0.y() + rectMm.y() * k, rectMm.width() * k,
                   rectMm.height() * k);
    const QRect area = viewport()->rect();
    if (!area.contains(r.toAlignedRect())) {
        QScrollBar *v = verticalScrollBar();
        QScrollBar *h = horizontalScrollBar();
        v->setValue(v->value() + int(r.center().y() - area.height() / 2.0));
        if (r.left() < 0 || r.right() > area.width())
            h->setValue(h->value() + int(r.center().x() - area.width() / 2.0));
    }
    if (d->current != page) {
        d->current = page;
        emit currentPageChanged(page);
    }
}

void PreviewPageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (!d->layout) {
        painter.fillRect(event->rect(), cBackground);
        return;
    }
    const QPoint at = d->scroll();
    const QRect exposed = event->rect();
    if (const QImage *picture = d->picture(at)) {
        const qreal dpr = picture->devicePixelRatio();
        painter.drawImage(exposed.topLeft(), *picture,
                          QRectF(QPointF(exposed.topLeft()) * dpr, QSizeF(exposed.size()) * dpr));
    } else {
        d->paintContent(painter, exposed, at);
        // Pictures are painted in the format of the screen's own image.
        if (QBackingStore *store = viewport()->backingStore())
            if (QPaintDevice *device = store->paintDevice();
                device && device->devType() == QInternal::Image)
                d->screenFormat = static_cast<QImage *>(device)->format();
    }
    d->schedulePictures();
}

void PreviewPageViewPrivate::paintContent(QPainter &painter, const QRect &exposedRect,
                                          QPoint at) const
{
    const QRectF exposed = exposedRect;
    const double k = pixelsPerMm();
    const double top = at.y() + exposed.top();
    // First page that can meet the exposed band: tops are sorted.
    int first = int(std::upper_bound(tops.cbegin(), tops.cend(), top) - tops.cbegin()) - 1;
    // The background only where no page covers it: each pixel is filled
    // once, which is most of a repaint's fill.
    QRegion background(exposedRect);
    for (int i = std::max(0, first); i < count(); ++i) {
        const QRectF page = pageRect(i, at);
        if (page.top() > exposed.bottom())
            break;
        // Pixels wholly inside the page; its edges get both fills.
        background -=
            QRect(QPoint(int(std::ceil(page.left())) + 1, int(std::ceil(page.top())) + 1),
                  QPoint(int(std::floor(page.right())) - 2, int(std::floor(page.bottom())) - 2));
    }
    // Rectangle by rectangle: a fill under a clip region goes through the
    // span blender, which hands every few lines to a thread of its own.
    for (const QRect &r : background)
        painter.fillRect(r, cBackground);
    for (int i = std::max(0, first); i < count(); ++i) {
        const QRectF page = pageRect(i, at);
        if (page.top() > exposed.bottom())
            break;
        if (!page.intersects(exposed))
            continue;
        // The shadow shows only right of and below the page: the strips
        // beyond whole pixels well inside it, cut on pixel lines so that
        // they round as the whole shadow would.
        const QRectF shadow = page.translated(3, 3);
        const double cutX = std::max(shadow.left(), std::floor(page.right()) - 2);
        const double cutY = std::max(shadow.top(), std::floor(page.bottom()) - 2);
        painter.fillRect(QRectF(QPointF(cutX, shadow.top()), shadow.bottomRight()), cShadow);
        painter.fillRect(QRectF(QPointF(shadow.left(), cutY), QPointF(cutX, shadow.bottom())),
                         cShadow);
        painter.fillRect(page.intersected(exposed), Qt::white);
        painter.save();
        painter.setClipRect(page.intersected(exposed));
        painter.translate(page.topLeft());
        layout->paintPage(i, painter, k);
        for (const PreviewPageView::Highlight &h : highlights) {
            if (h.page != i)
                continue;
            const QRectF r(h.rectMm.x() * k, h.rectMm.y() * k, h.rectMm.width() * k,
                           h.rectMm.height() * k);
            const QColor mark = h.current ? QColor(255, 140, 0) : QColor(255, 230, 0);
            QColor fill = mark;
            fill.setAlpha(h.current ? 110 : 70);
            painter.fillRect(r, fill);
            if (h.current)
                painter.setPen(QPen(mark, 1.5));
            else
                painter.setPen(Qt::NoPen);
            painter.drawRect(r);
        }
        painter.restore();
    }
}

void PreviewPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (d->mode == FixedZoom) {
        d->relayout();
    } else {
        d->refit();
    }
}

void PreviewPageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0) {
            d->mode = FixedZoom;
            d->applyZoom(d->zoom * std::pow(cZoomStep, notches), event->position());
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PreviewPageView::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown:
        setCurrentPage(d->current + 1);
        return;
    case Qt::Key_PageUp:
        setCurrentPage(d->current - 1);
        return;
    case Qt::Key_Home:
        if (ctrl) {
            setCurrentPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            setCurrentPage(d->count() - 1);
            return;
        }
        break;
    case Qt::Key_Plus:
        if (ctrl) {
            zoomIn();
            return;
        }
        break;
    case Qt::Key_Minus:
        if (ctrl) {
            zoomOut();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PreviewPageView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    d->updateCurrent();
}

} // namespace platform::report
