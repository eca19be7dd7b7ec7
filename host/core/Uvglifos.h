#pragma once

#include <QImage>

// The pictures of the suite's buttons, drawn here so that no bitmap file
// travels with the package. Each image follows the glyph rules of
// platform/ui/glyph.h: images of equal width side by side (normal, then
// disabled), the bottom-left pixel of each in the colour that shows as
// transparent.
namespace Uvglifos {

// Magnifying glass of a lookup button: two 16 x 16 images in one
// 16-colour bitmap (32 x 16).
QImage GlifoLupa();
// Notepad of a notes button: one 16 x 16 image with 32-bit colour.
QImage GlifoNotas();
// Funnel over a table of a query-by-example button: two 25 x 25 images
// in one bitmap (50 x 25).
QImage GlifoQbe();

// A two-state glyph from one drawing: `normal`, then its disabled look
// beside it, on the drawing's background (its bottom-left pixel).
QImage DosEstados(const QImage &normal);

} // namespace Uvglifos
