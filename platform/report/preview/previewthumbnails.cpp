#include "platform/report/preview/previewthumbnails.h"

#include "platform/report/engine/document.h"

#include <QPainter>

#include <algorithm>

namespace platform::report {

PreviewThumbnailModel::PreviewThumbnailModel(QObject *parent) : QAbstractListModel(parent)
{
    m_cache.setMaxCost(8 * 1024);
}

void PreviewThumbnailModel::setPageLayout(std::shared_ptr<const PageLayout> layout)
{
    beginResetModel();
    m_layout = std::move(layout);
    m_cache.clear();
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
        QPixmap pixmap = render(index.row());
        const int cost = std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
        m_cache.insert(index.row(), new QPixmap(pixmap), cost);
        return pixmap;
    }
    case Qt::SizeHintRole:
        return QSize(m_size.width() + 16, m_size.height() + 28);
    default:
        return {};
    }
}

QPixmap PreviewThumbnailModel::render(int page) const
{
    const QSizeF mm = m_layout->pageSizeMm(page);
    if (mm.isEmpty())
        return {};
    const double k = std::min(m_size.width() / mm.width(), m_size.height() / mm.height());
    QPixmap pixmap((mm * k).toSize().expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    m_layout->paintPage(page, painter, k);
    painter.setPen(Qt::darkGray);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

} // namespace platform::report
