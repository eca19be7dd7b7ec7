/*
 * Splits comma text into items and joins items back so that splitting returns the same list. Both
 * directions share separatesOutsideQuotes(): whatever the splitter would break on, the joiner has
 * to quote. Splitting never fails; an unclosed quote simply takes the rest of the text.
 */
#include "appserver/commatext.h"

namespace appserver {

namespace {

bool separatesOutsideQuotes(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

QStringList splitCommaText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && separatesOutsideQuotes(text.at(i)))
        ++i;
    // Each pass adds one item and starts on a character that is no blank: a b,"c,d" gives a, b and
    // c,d.
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    // Text directly behind a closing quote starts a new item: "a"b gives a and b.
                    ++i;
                    break;
                }
                item.append(text.at(i++));
            }
        } else {
            const qsizetype start = i;
            while (i < n && !separatesOutsideQuotes(text.at(i)) && text.at(i) != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        while (i < n && separatesOutsideQuotes(text.at(i)))
            ++i;
        if (i < n && text.at(i) == QLatin1Char(',')) {
            // A final comma ends the loop, so its empty item is added here: a, gives two items.
            if (i + 1 == n)
                items.append(QString());
            ++i;
            while (i < n && separatesOutsideQuotes(text.at(i)))
                ++i;
        }
    }
    return items;
}

QString joinCommaText(const QStringList &items)
{
    // Unquoted, this would be an empty text, which splits into no items.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString &item : items) {
        bool quote = false;
        for (QChar c : item) {
            if (separatesOutsideQuotes(c) || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString doubled = item;
            doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts.append(QLatin1Char('"') + doubled + QLatin1Char('"'));
        } else {
            parts.append(item);
        }
    }
    return parts.join(QLatin1Char(','));
}

} // namespace appserver
