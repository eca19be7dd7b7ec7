#pragma once

#include <QIcon>
#include <QImage>

// The pictures of the maintenance window, drawn in code.
namespace UNmParpuImagenes {

// The window's icon: one 48 × 48 image with 32-bit colour (a sheet of
// figures with a share chart).
QImage ImagenIcono();
QIcon IconoVentana();

// The lookup buttons' glyph: two 16 × 16 images (normal and disabled) side
// by side in one 16-colour bitmap; the bottom-left pixel's colour is the
// transparent one.
QImage GlifoLupa();

// The notes button's glyph: one 16 × 16 image with 32-bit colour.
QImage GlifoNotas();

} // namespace UNmParpuImagenes
