/*
 * Loads pictures from Qt resources and cuts a strip of equally wide images into pixmaps with a
 * transparent ground. An icon is built from the first two of those pixmaps.
 */
#include "platform/ui/controls/glyph.h"

#include "platform/core/exception.h"

namespace platform::ui {

QImage resourceImage(const QString &path)
{
    const QImage image(path);
    if (image.isNull()) {
        throw core::Exception(
            QStringLiteral("Falta la imagen %1 en el programa; vuelva a instalarlo.").arg(path));
    }
    return image;
}

QList<QPixmap> glyphImages(const QImage &bitmap, int count)
{
    QList<QPixmap> images;
    if (bitmap.isNull() || count < 1)
        return images;
    // Whole pixels only: a strip 33 wide holding two images gives 16 each, and the last pixel
    // column is left out.
    const int width = bitmap.width() / count;
    for (int i = 0; i < count; ++i) {
        // ARGB32 gives each pixel 32 bits, which the QRgb access by scan line below relies on, and
        // an alpha channel to clear, which an indexed bitmap lacks.
        QImage part = bitmap.copy(i * width, 0, width, bitmap.height())
                          .convertToFormat(QImage::Format_ARGB32);
        const QRgb ground = part.pixel(0, part.height() - 1);
        if (qAlpha(ground) == 255) { // an image without transparency of its own
            for (int y = 0; y < part.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(part.scanLine(y));
                for (int x = 0; x < part.width(); ++x) {
                    if (line[x] == ground)
                        line[x] = qRgba(0, 0, 0, 0);
                }
            }
        }
        images.append(QPixmap::fromImage(part));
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
