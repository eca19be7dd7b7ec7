#pragma once

#include "platform/core/export.h"

#include <QFont>
#include <QString>

// The fonts the forms and reports were designed with are Windows fonts that
// a Linux machine does not have. Each maps to the Liberation family with the
// same character widths, so a caption measured for its design font still fits
// the gap the layout gives it, on screen, on paper and in a PDF alike.
namespace platform::ui::fonts {

// The family that stands in for a design family ("Arial" -> "Liberation
// Sans"); any other family is returned unchanged.
VANDRA_EXPORT QString resolvedFamily(const QString &designFamily);

// Registers the substitutions with Qt's font matching and makes the dialog
// font the application's default. Idempotent; the application object calls
// it once at start, after the QApplication exists.
VANDRA_EXPORT void installSubstitutions();

// The design's dialog font ("MS Sans Serif"), `pixelSize` high.
VANDRA_EXPORT QFont dialogFont(int pixelSize = 11);

} // namespace platform::ui::fonts
