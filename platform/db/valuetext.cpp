#include "platform/db/valuetext.h"

#include "platform/core/formatsettings.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace platform::db::valuetext {

using platform::core::formatSettings;

QString dateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    const auto &settings = core::formatSettings();
    QString text = value.date().toString(settings.shortDateFormat);
    if (value.time() != QTime(0, 0))
        text += u' ' + value.time().toString(settings.longTimeFormat);
    return text;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    const auto &settings = core::formatSettings();
    QStringList dateFormats{settings.shortDateFormat};
    // "dd/MM/yy" also takes "dd/MM/yyyy", which users type as often.
    if (settings.shortDateFormat.contains(QLatin1String("yy")) &&
        !settings.shortDateFormat.contains(QLatin1String("yyyy"))) {
        QString fourDigits = settings.shortDateFormat;
        fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        dateFormats.prepend(fourDigits);
    }
    const QStringList timeFormats{settings.longTimeFormat, QStringLiteral("H:mm:ss"),
                                  QStringLiteral("H:mm")};
    for (const QString &dateFormat : dateFormats) {
        const QDate date = QDate::fromString(text, dateFormat);
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
        for (const QString &timeFormat : timeFormats) {
            const QDateTime value = QDateTime::fromString(text, dateFormat + u' ' + timeFormat);
            if (value.isValid())
                return value;
        }
    }
    return std::nullopt;
}

QString number(double value)
{
    QString text = QString::number(value, 'g', 15);
    const QChar separator = core::formatSettings().decimalSeparator;
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

std::optional<double> parseNumber(const QString &text)
{
    const QChar separator = core::formatSettings().decimalSeparator;
    QString plain = text;
    if (separator != u'.') {
        if (plain.contains(u'.'))
            return std::nullopt;
        plain.replace(separator, u'.');
    }
    for (const QChar c : plain) {
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' ||
                             c == u'e' || c == u'E';
        if (!allowed)
            return std::nullopt;
    }
    bool ok = false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double value = c.toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString currency(double value)
{
    const auto &settings = core::formatSettings();
    const QString fixed = QString::number(std::fabs(value), 'f', settings.currencyDecimals);
    const qsizetype point = fixed.indexOf(u'.');
    const QString whole = point < 0 ? fixed : fixed.left(point);
    QString text;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += settings.thousandSeparator;
        text += whole.at(i);
    }
    if (point >= 0)
        text += settings.decimalSeparator + fixed.mid(point + 1);
    // A value that rounds to zero shows no sign.
    const bool negative = value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + settings.currencyString + text;
}

} // namespace platform::db::valuetext
