// Groups a page's text runs into lines for the exports that write text rows.
#include "platform/report/output/exportlines_p.h"

#include <algorithm>

namespace platform::report {

// Sorts a page's non-blank text runs by vertical centre, cuts them into lines in one pass, then
// orders each line from left to right. The result points into the page's own primitives, so it
// must not outlive the page.
QList<TextLine> textLines(const PreparedPage &page)
{
    QList<const Primitive *> runs;
    for (const Primitive &p : page.primitives)
        if (p.kind == Primitive::Text && !p.text.trimmed().isEmpty())
            runs.append(&p);
    std::stable_sort(runs.begin(), runs.end(), [](const Primitive *a, const Primitive *b) {
        return a->rectMm.center().y() < b->rectMm.center().y();
    });

    QList<TextLine> lines;
    double lineCentre = 0;
    double lineHeight = 0;
    for (const Primitive *run : runs) {
        const double centre = run->rectMm.center().y();
        const double height = run->rectMm.height();
        // The distance is measured from the line's first run, so a line cannot drift downwards:
        // with 4 mm runs centred at 10, 11.5 and 12.5, the second joins (1.5 < 2) and the third
        // starts a new line (2.5 >= 2).
        if (lines.isEmpty() || centre - lineCentre >= std::min(lineHeight, height) / 2) {
            lines.append(TextLine{run->rectMm.top(), {}});
            lineCentre = centre;
            lineHeight = height;
        }
        lines.last().runs.append(run);
    }
    for (TextLine &line : lines)
        std::stable_sort(line.runs.begin(), line.runs.end(),
                         [](const Primitive *a, const Primitive *b) {
                             return a->rectMm.left() < b->rectMm.left();
                         });
    return lines;
}

} // namespace platform::report
