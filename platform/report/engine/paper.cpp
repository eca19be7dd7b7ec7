/*
 * Keeps a fixed table of paper sizes and finds an entry by its numeric code or its Qt page size
 * id, so stored codes and Qt sizes convert through the same rows.
 */
#include "platform/report/engine/paper.h"

#include <algorithm>
#include <array>

namespace platform::report {

namespace {

// Measures are portrait, width first, as PageSettings expects before it applies the orientation.
const std::array<Paper, 5> kPapers{{
    {1, QPageSize::Letter, {215.9, 279.4}, "Carta"},
    {5, QPageSize::Legal, {215.9, 355.6}, "Oficio"},
    {9, QPageSize::A4, {210, 297}, "A4"},
    {8, QPageSize::A3, {297, 420}, "A3"},
    {11, QPageSize::A5, {148, 210}, "A5"},
}};

QString millimetres(double mm)
{
    // Five significant digits without trailing zeros: 215.9 becomes "215,9" and 210 stays "210".
    return QString::number(mm, 'g', 5).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

std::span<const Paper> papers()
{
    return kPapers;
}

const Paper *paperByCode(int code)
{
    const auto it = std::find_if(kPapers.cbegin(), kPapers.cend(),
                                 [code](const Paper &p) { return p.code == code; });
    // The pointer leads into the static table, so callers never free it.
    return it == kPapers.cend() ? nullptr : &*it;
}

int paperCodeOf(const QPageSize &size)
{
    const auto it = std::find_if(kPapers.cbegin(), kPapers.cend(),
                                 [&](const Paper &p) { return p.id == size.id(); });
    // A size whose id has no row here becomes cCustomPaper.
    return it == kPapers.cend() ? cCustomPaper : it->code;
}

QString paperCaption(const Paper &paper)
{
    return QStringLiteral("%1 (%2 × %3 mm)")
        .arg(QString::fromUtf8(paper.name), millimetres(paper.mm.width()),
             millimetres(paper.mm.height()));
}

} // namespace platform::report
