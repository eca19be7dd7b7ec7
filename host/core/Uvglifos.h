#pragma once

#include "platform/core/export.h"

#include <QImage>

// The pictures of the suite's buttons, PNG files of glifos/ compiled into the
// package, so that no bitmap file travels beside it. Each image follows the
// glyph rules of
// platform/ui/glyph.h: images of equal width side by side (normal, then
// disabled), the bottom-left pixel of each in the colour that shows as
// transparent.
namespace Uvglifos {

// Magnifying glass of a lookup button: two 16 x 16 images in one
// 16-colour bitmap (32 x 16).
VANDRA_EXPORT QImage GlifoLupa();
// Notepad of a notes button: one 16 x 16 image with 32-bit colour.
VANDRA_EXPORT QImage GlifoNotas();
// Funnel over a table of a query-by-example button: two 25 x 25 images
// in one bitmap (50 x 25).
VANDRA_EXPORT QImage GlifoQbe();

} // namespace Uvglifos
