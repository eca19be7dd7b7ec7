#pragma once

#include <QIcon>
#include <QImage>

// The pictures of the maintenance window, PNG files of imagenes/ compiled in.
namespace UNmParpuImagenes {

// The window's icon: one 48 × 48 image with 32-bit colour (a sheet of
// figures with a share chart).
QImage ImagenIcono();
QIcon IconoVentana();

} // namespace UNmParpuImagenes
