/*
 * Rewrites the English texts of an already configured or parsed QCommandLineParser by string
 * replacement, leaving the parser unchanged. Help gets a new usage line before its headings are
 * translated; errors are rebuilt around the offending option's name.
 */
#include "platform/core/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

namespace platform::core::commandline {

QString helpText(const QCommandLineParser &parser, const QString &program, const QString &usage)
{
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    if (!usage.isEmpty()) {
        // A blank line between the usage and the description.
        QString lines = usage;
        if (!lines.endsWith(u'\n'))
            lines += u'\n';
        // The replaced length includes the line break; with no break, firstLineEnd is -1, so
        // nothing is removed and the usage goes in front.
        text.replace(0, firstLineEnd + 1, lines + u'\n');
    } else {
        const QString qtName = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                            : QStringLiteral("<executable_name>");
        const QString qtUsage = QStringLiteral("Usage: ") + qtName;
        if (text.startsWith(qtUsage))
            text.replace(0, qtUsage.size(), QStringLiteral("Usage: ") + program);
    }
    // These replacements cover the whole text, including the caller's usage and option
    // descriptions.
    return text.replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"))
        .replace(QStringLiteral("[options]"), QStringLiteral("[opciones]"))
        .replace(QStringLiteral("Options:"), QStringLiteral("Opciones:"))
        .replace(QStringLiteral("Arguments:"), QStringLiteral("Argumentos:"));
}

QString errorText(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("Opción desconocida: %1. Use --help para ver las opciones.")
            .arg(unknown.first());
    // Qt quotes the option in its message, so "Missing value after '--port'." yields --port;
    // without quotes the name stays empty.
    const QRegularExpression missing(QStringLiteral("'(.*)'"));
    const auto match = missing.match(parser.errorText());
    return QStringLiteral("Falta el valor de la opción %1. Use --help para ver las opciones.")
        .arg(match.hasMatch() ? match.captured(1) : QString());
}

} // namespace platform::core::commandline
