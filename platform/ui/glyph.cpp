/*
 * Cuts a horizontal strip into equal images, masks out their background and assigns the first two
 * to the normal and disabled states of an icon.
 */
#include "platform/ui/glyph.h"

#include <QBitmap>

namespace platform::ui {

QList<QPixmap> glyphImages(const QImage &bitmap, int count)
{
    QList<QPixmap> images;
    if (bitmap.isNull() || count < 1)
        return images;
    // Whole-number division: a strip 33 pixels wide with a count of 2 gives images of 16, and the
    // last column is unused.
    const int width = bitmap.width() / count;
    for (int i = 0; i < count; ++i) {
        const QImage part = bitmap.copy(i * width, 0, width, bitmap.height())
                                .convertToFormat(QImage::Format_ARGB32);
        QPixmap pixmap = QPixmap::fromImage(part);
        // The bottom-left pixel gives the background colour of its image. If it is not fully
        // opaque, no mask is made and the image keeps its own alpha.
        const QRgb transparent = part.pixel(0, part.height() - 1);
        if (qAlpha(transparent) == 255)
            pixmap.setMask(
                QBitmap::fromImage(part.createMaskFromColor(transparent, Qt::MaskOutColor)));
        images.append(pixmap);
    }
    return images;
}

QIcon glyphIcon(const QImage &bitmap, int count)
{
    const QList<QPixmap> images = glyphImages(bitmap, count);
    QIcon icon;
    if (!images.isEmpty())
        icon.addPixmap(images.at(0), QIcon::Normal);
    if (images.size() > 1)
        icon.addPixmap(images.at(1), QIcon::Disabled);
    return icon;
}

} // namespace platform::ui
