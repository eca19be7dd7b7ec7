#pragma once

#include "platform/core/export.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

namespace platform::ui {

// The glyph of a button from one bitmap holding `count` images of equal
// width side by side: the first for the normal look, the second (when
// there is one) for the disabled look; Qt greys the normal image when there
// is no second. The colour of each image's bottom-left pixel is transparent,
// as such bitmaps are drawn.
VANDRA_EXPORT QIcon glyphIcon(const QImage &bitmap, int count = 1);
// The images of such a bitmap, transparent colour applied.
VANDRA_EXPORT QList<QPixmap> glyphImages(const QImage &bitmap, int count);

// A picture compiled in as a Qt resource (":/..."), in the format its file
// stores (a 16-colour PNG stays an indexed image). A missing or unreadable
// picture is a fault of the build: platform::core::Exception naming it.
VANDRA_EXPORT QImage resourceImage(const QString &path);

} // namespace platform::ui
