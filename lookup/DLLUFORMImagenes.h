#pragma once

#include <QImage>

// The pictures of the lookup dialog, files of imagenes/ compiled in as
// resources. The glyphs are two-state bitmaps (normal, then disabled) of
// 25 x 25 pixels each, as platform/ui/glyph.h reads them.
namespace DLLUFORMImagenes {

QImage GlifoAceptar();  // a green tick
QImage GlifoCancelar(); // a red cross
QImage GlifoAyuda();    // a question mark in a blue disc
QImage GlifoBuscar();   // an arrow into a magnifying glass: the value goes to the search
// The product logo of the about panel, 138 x 48, a JPEG picture.
QImage ImagenVandra();

} // namespace DLLUFORMImagenes
