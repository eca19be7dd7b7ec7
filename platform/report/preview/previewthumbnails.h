#pragma once

#include "platform/core/export.h"

// The preview's page list: one row per page, its number and a small picture
// of it drawn on first request and kept in a bounded cache, so a long report
// opens at once and costs a few megabytes however many pages it has.

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>
#include <QSize>

#include <memory>

namespace platform::report {

class PageLayout;

class VANDRA_EXPORT PreviewThumbnailModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PreviewThumbnailModel(QObject *parent = nullptr);

    void setPageLayout(std::shared_ptr<const PageLayout> layout);
    // Largest width and height of a picture, in pixels.
    QSize thumbnailSize() const { return m_size; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QPixmap render(int page) const;

    std::shared_ptr<const PageLayout> m_layout;
    QSize m_size{96, 124};
    mutable QCache<int, QPixmap> m_cache; // cost: kilobytes
};

} // namespace platform::report
