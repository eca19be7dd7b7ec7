/*
 * Turns the English texts of Qt's command-line parser into Spanish, by swapping fixed headings in
 * the help and by building a new error sentence from what the parser reports.
 */
#include "platform/core/commandline.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace platform::core::commandline {

QString helpText(const QCommandLineParser &parser)
{
    return parser.helpText()
        .replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"))
        .replace(QStringLiteral("[options]"), QStringLiteral("[opciones]"))
        .replace(QStringLiteral("Options:"), QStringLiteral("Opciones:"))
        .replace(QStringLiteral("Arguments:"), QStringLiteral("Argumentos:"));
}

QString errorText(const QCommandLineParser &parser)
{
    // Unknown options are looked for first, and just the first one is named.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("Opción desconocida: %1. Use --help para ver las opciones.")
            .arg(unknown.first());
    const QRegularExpression missing(QStringLiteral("'(.*)'"));
    // The option's name is taken from Qt's own message: "Missing value after '--port'." gives
    // --port, and a message without quotes gives an empty name.
    const auto match = missing.match(parser.errorText());
    return QStringLiteral("Falta el valor de la opción %1. Use --help para ver las opciones.")
        .arg(match.hasMatch() ? match.captured(1) : QString());
}

} // namespace platform::core::commandline
