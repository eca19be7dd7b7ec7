/*
 * Serves a list of report pages whose pictures are painted lazily, outside the view's own
 * requests. A request for a picture not in the cache queues the page and answers with a blank of
 * the same size; a zero-delay timer then paints one queued page per turn of the event loop, caches
 * it and announces the change, which makes the view ask again. A new layout resets the model and
 * drops both cache and queue, since both are keyed by page number alone.
 */
#include "platform/report/preview/previewthumbnails.h"

#include "platform/report/engine/document.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace platform::report {

PreviewThumbnailModel::PreviewThumbnailModel(QObject *parent) : QAbstractListModel(parent)
{
    // In kilobytes, as drawPending counts cost: a portrait A4 picture of 88 x 124 pixels costs 42,
    // so about 195 of them fit.
    m_cache.setMaxCost(8 * 1024);
}

void PreviewThumbnailModel::setPageLayout(std::shared_ptr<const PageLayout> layout)
{
    beginResetModel();
    m_layout = std::move(layout);
    m_cache.clear();
    m_pending.clear();
    endResetModel();
}

int PreviewThumbnailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_layout ? 0 : m_layout->pageCount();
}

QVariant PreviewThumbnailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_layout || index.row() >= m_layout->pageCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(index.row() + 1);
    case Qt::ToolTipRole:
        return tr("Página %1").arg(index.row() + 1);
    case Qt::DecorationRole: {
        if (const QPixmap *cached = m_cache.object(index.row()))
            return *cached;
        // Drawn once the events waiting are handled, one page at a time: a
        // page turn that scrolls the list to pages not drawn yet does not
        // wait for their pictures. Until then the page shows blank.
        if (!m_pending.contains(index.row()))
            m_pending.append(index.row());
        if (!m_scheduled) {
            m_scheduled = true;
            // data() is const but the slot is not, hence the cast. With the model as context, the
            // call is dropped if the model is destroyed first.
            QTimer::singleShot(0, const_cast<PreviewThumbnailModel *>(this),
                               &PreviewThumbnailModel::drawPending);
        }
        return blank(pictureSize(index.row()));
    }
    case Qt::SizeHintRole:
        return QSize(m_size.width() + 16, m_size.height() + 28);
    default:
        return {};
    }
}

void PreviewThumbnailModel::drawPending()
{
    // Cleared before painting, because dataChanged below can lead the view back into data(), which
    // may then schedule the next turn itself; the check at the end avoids a second timer.
    m_scheduled = false;
    while (!m_pending.isEmpty()) {
        const int page = m_pending.takeFirst();
        if (!m_layout || page >= m_layout->pageCount() || m_cache.contains(page))
            continue;
        const QPixmap pixmap = render(page);
        // At least 1, as a page without size yields a null pixmap; that is cached too, so the page
        // is not queued again.
        const int cost = std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
        m_cache.insert(page, new QPixmap(pixmap), cost);
        Q_EMIT dataChanged(index(page), index(page), {Qt::DecorationRole});
        break;
    }
    if (!m_pending.isEmpty() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &PreviewThumbnailModel::drawPending);
    }
}

QSize PreviewThumbnailModel::pictureSize(int page) const
{
    const QSizeF mm = m_layout->pageSizeMm(page);
    if (mm.isEmpty())
        return {};
    const double k = std::min(m_size.width() / mm.width(), m_size.height() / mm.height());
    // Scaled by the tighter side: A4 at 210 x 297 mm takes k = 124 / 297, giving 88 x 124. A very
    // narrow page could round to 0, hence the minimum.
    return (mm * k).toSize().expandedTo(QSize(1, 1));
}

QPixmap PreviewThumbnailModel::blank(QSize size) const
{
    if (size.isEmpty())
        return {};
    // One blank is kept and redrawn only when the size asked for differs from the last.
    if (m_blank.size() != size) {
        m_blank = QPixmap(size);
        m_blank.fill(Qt::white);
        QPainter painter(&m_blank);
        painter.setPen(Qt::lightGray);
        painter.drawRect(m_blank.rect().adjusted(0, 0, -1, -1));
    }
    return m_blank;
}

QPixmap PreviewThumbnailModel::render(int page) const
{
    const QSizeF mm = m_layout->pageSizeMm(page);
    if (mm.isEmpty())
        return {};
    const double k = std::min(m_size.width() / mm.width(), m_size.height() / mm.height());
    QPixmap pixmap(pictureSize(page));
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    m_layout->paintPage(page, painter, k);
    painter.setPen(Qt::darkGray);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

} // namespace platform::report
