#pragma once

// Private to the text and CSV export filters: the text runs of a page
// gathered into printed lines.

#include "platform/report/engine/document.h"

#include <QList>

namespace platform::report {

struct TextLine
{
    double topMm = 0;              // top of the line's first run
    QList<const Primitive *> runs; // left to right
};

// The page's text runs whose vertical centres lie within half a run's height
// of each other form one line; lines top to bottom. Empty runs are left out.
QList<TextLine> textLines(const PreparedPage &page);

} // namespace platform::report
