#pragma once

namespace platform::report {

// The engine measures in millimetres. Templates may state their places in
// report units of 1/96 inch, the unit of screen-designed reports.
inline constexpr double cMmPerInch = 25.4;
inline constexpr double cMmPerPoint = cMmPerInch / 72.0;
inline constexpr double cMmPerUnit = cMmPerInch / 96.0; // one 1/96 inch report unit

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
