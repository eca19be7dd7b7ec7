#pragma once

#include "platform/core/export.h"

// The preview's page list: one row per page, its number and a small picture
// of it drawn after its first request (blank until then) and kept in a
// bounded cache, so a long report opens at once, a page turn never waits for
// the list's pictures, and the list costs a few megabytes however many pages
// it has.

#include <QAbstractListModel>
#include <QCache>
#include <QList>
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
    void drawPending(); // the first page asked for, then again later for the others
    QSize pictureSize(int page) const;
    QPixmap blank(QSize size) const;
    QPixmap render(int page) const;

    std::shared_ptr<const PageLayout> m_layout;
    QSize m_size{96, 124};
    mutable QCache<int, QPixmap> m_cache; // cost: kilobytes
    mutable QList<int> m_pending;         // pages asked for, not drawn yet
    mutable bool m_scheduled = false;
    mutable QPixmap m_blank;
};

} // namespace platform::report
