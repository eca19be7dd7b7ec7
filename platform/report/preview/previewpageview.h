#pragma once

#include "platform/core/export.h"

// The page area of the preview: the pages of a prepared layout one below the
// other, painted straight from their primitives at the current zoom (no page
// pixmaps), with the matches of a search marked on them.

#include <QAbstractScrollArea>
#include <QList>
#include <QRectF>

#include <memory>

namespace platform::report {

class PageLayout;
class PreviewPageViewPrivate;

class VANDRA_EXPORT PreviewPageView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum ZoomMode { FitPage, FitWidth, FixedZoom };

    struct Highlight
    {
        int page = -1;
        QRectF rectMm;
        bool current = false;
    };

    explicit PreviewPageView(QWidget *parent = nullptr);
    ~PreviewPageView() override;

    // The layout stays alive while the view shows it.
    void setPageLayout(std::shared_ptr<const PageLayout> layout);
    const PageLayout *pageLayout() const;

    int pageCount() const;
    int currentPage() const; // 0-based; -1 without pages
    void setCurrentPage(int page);

    ZoomMode zoomMode() const;
    void setZoomMode(ZoomMode mode);
    // 1.0 shows a page at its printed size on this screen.
    double zoom() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();

    void setHighlights(QList<Highlight> highlights);
    // Scrolls so that the rectangle of a page is visible.
    void ensureVisible(int page, const QRectF &rectMm);

    static constexpr double cMinZoom = 0.1;
    static constexpr double cMaxZoom = 8.0;

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::unique_ptr<PreviewPageViewPrivate> d;
};

} // namespace platform::report
