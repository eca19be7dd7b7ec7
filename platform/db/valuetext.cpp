/*
 * Turns date-times, numbers and currency amounts into text and back, after the process's format
 * settings. Date-times go straight to the settings object, while numbers and amounts are worked
 * out here. parseCurrency takes off the sign, the currency symbol and the thousands separators,
 * then hands the rest to parseNumber, which decides whether it is a number. Text that does not
 * parse gives an empty optional, not an exception.
 */
#include "platform/db/valuetext.h"

#include "platform/core/formatsettings.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace platform::db::valuetext {

using platform::core::formatSettings;

QString dateTime(const QDateTime &value)
{
    return formatSettings().dateTimeText(value);
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    return formatSettings().parseDateTime(text);
}

QString number(double value)
{
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 gives 0.3, not
    // 0.30000000000000004. A large value takes an exponent, as 1e+20, which parseNumber reads
    // back.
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
        // Checked before the swap below: with a decimal comma, "1.5" would otherwise pass as one
        // and a half.
        if (plain.contains(u'.'))
            return std::nullopt;
        plain.replace(separator, u'.');
    }
    // Keeps out "inf" and "nan", which QLocale would read as numbers, and blanks.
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
    // "1e999" passes the character check but does not fit a double, so it is refused here.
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
    // A separator goes before a digit when the digits left, itself included, are a multiple of
    // three: for "1234567" at i = 1 and i = 4, which gives the groups 1, 234 and 567.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += settings.thousandSeparator;
        text += whole.at(i);
    }
    if (point >= 0)
        text += settings.decimalSeparator + fixed.mid(point + 1);
    // A value that rounds to zero shows no sign.
    const bool negative = value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    const QString sign = negative ? QStringLiteral("-") : QString();
    switch (settings.currencyPlacement) {
    case core::CurrencyPlacement::Before:
        return sign + settings.currencyString + text;
    case core::CurrencyPlacement::BeforeSpaced:
        return sign + settings.currencyString + u' ' + text;
    case core::CurrencyPlacement::After:
        return sign + text + settings.currencyString;
    case core::CurrencyPlacement::AfterSpaced:
        break;
    }
    return sign + text + u' ' + settings.currencyString;
}

std::optional<double> parseCurrency(const QString &text)
{
    const auto &settings = core::formatSettings();
    QString plain = text.trimmed();
    QString sign;
    if (plain.startsWith(u'-') || plain.startsWith(u'+')) {
        sign = plain.left(1);
        plain = plain.mid(1).trimmed();
    }
    const QString symbol = settings.currencyString;
    if (!symbol.isEmpty()) {
        if (plain.startsWith(symbol))
            plain = plain.mid(symbol.size()).trimmed();
        else if (plain.endsWith(symbol))
            plain = plain.chopped(symbol.size()).trimmed();
    }
    const QChar thousands = settings.thousandSeparator;
    if (!thousands.isNull() && thousands != settings.decimalSeparator &&
        plain.contains(thousands)) {
        // "1.234.567,89" is an amount; "2.5" with a decimal comma is not.
        const qsizetype point = plain.indexOf(settings.decimalSeparator);
        const QString whole = point < 0 ? plain : plain.left(point);
        const QStringList groups = whole.split(thousands);
        // The first group has one to three digits, the others exactly three. With a point for
        // thousands "1.234" becomes 1234, while "12.34" and ".234" are refused.
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const QString &group = groups.at(i);
            const bool digits = std::all_of(group.begin(), group.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (!digits || (i == 0 ? group.isEmpty() || group.size() > 3 : group.size() != 3))
                return std::nullopt;
        }
        plain = groups.join(QString()) + (point < 0 ? QString() : plain.mid(point));
    }
    // With $ as the symbol "-$5" reads as -5, but "$-5" and "-$-5" end here.
    if (plain.startsWith(u'-') || plain.startsWith(u'+'))
        return std::nullopt; // one sign only, before the symbol or the digits
    return parseNumber(sign + plain);
}

} // namespace platform::db::valuetext
