#pragma once

#include "platform/core/export.h"

#include <QString>

class QCommandLineParser;

// Qt's command-line parser writes its help and its errors in English; these
// give the same texts in Spanish, for every program of the suite.
namespace platform::core::commandline {

// The parser's help text with Spanish headings.
VANDRA_EXPORT QString helpText(const QCommandLineParser &parser);

// The error of a failed QCommandLineParser::parse(), in Spanish, pointing
// to --help: an unknown option, or an option given without its value.
VANDRA_EXPORT QString errorText(const QCommandLineParser &parser);

} // namespace platform::core::commandline
