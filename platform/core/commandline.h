#pragma once

#include "platform/core/export.h"

#include <QString>

class QCommandLineParser;

// Qt's command-line parser writes its help and its errors in English; these
// give the same texts in Spanish, for every program of the suite.
namespace platform::core::commandline {

// The parser's help text with Spanish headings for `program`. Qt names the
// program by the path it was started with, or "<executable_name>" before the
// application object exists; here it is always `program`. A program with
// commands gives its own "Uso:" lines in `usage`, which then take the place
// of Qt's one.
VANDRA_EXPORT QString helpText(const QCommandLineParser &parser, const QString &program,
                               const QString &usage = QString());

// The error of a failed QCommandLineParser::parse(), in Spanish, pointing
// to --help: an unknown option, or an option given without its value.
VANDRA_EXPORT QString errorText(const QCommandLineParser &parser);

} // namespace platform::core::commandline
