#pragma once

namespace platform::report {

// The engine measures in millimetres. Templates may state their places in
// report units of 1/96 inch, the unit of screen-designed reports.
inline constexpr double cMmPerInch = 25.4;
inline constexpr double cMmPerPoint = cMmPerInch / 72.0;
inline constexpr double cMmPerUnit = cMmPerInch / 96.0; // one 1/96 inch report unit

// Preparation measures text on a device of this resolution, whatever the
// output, so that the screen, the printer and the PDF break lines alike.
inline constexpr double cReferenceDpi = 1200;

// Inner margins of a text element, left and right / top and bottom.
inline constexpr double cTextGapX = 2 * cMmPerUnit;
inline constexpr double cTextGapY = 1 * cMmPerUnit;

// Page totals are not known while the pages are built: this character (of
// the private use area) stands for them, about as wide as the digits that
// replace it once the page count is known.
inline constexpr char16_t cTotalPagesMark = 0xE000;

constexpr double unitsToMm(double units)
{
    return units * cMmPerUnit;
}
constexpr double mmToUnits(double mm)
{
    return mm / cMmPerUnit;
}
constexpr double pointsToMm(double points)
{
    return points * cMmPerPoint;
}

} // namespace platform::report
