/*
 * Reads the window's PNG through resourceImage() on each call and turns it into a QIcon on
 * request.
 */
#include "forms/UNmParpuImagenes.h"

#include "platform/ui/controls/glyph.h"

#include <QPixmap>

namespace UNmParpuImagenes {

QImage ImagenIcono()
{
    return platform::ui::resourceImage(QStringLiteral(":/forms/imagenes/nmparpu.png"));
}

QIcon IconoVentana()
{
    return QIcon(QPixmap::fromImage(ImagenIcono()));
}

} // namespace UNmParpuImagenes
