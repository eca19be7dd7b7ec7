#pragma once

// The launch-parameter split.
namespace UParametros {

// Longest launch-parameter text the split serves.
inline constexpr int cMaxParametros = 32767;

// Splits Ugnnorma::gStParHpv into a new list stored in Ugnnorma::gSlParams (one
// entry per blank-separated word or double-quoted phrase) and leaves in
// gStParHpv the last entry that begins with "AND" in any letter case, or the
// empty text. The list gSlParams held before is left to its owner.
//
// A text longer than cMaxParametros characters throws platform::core::Exception
// before anything changes. Every entry consumes at least one character, so
// the list never holds more entries than that either.
void SepararParametros();

} // namespace UParametros
