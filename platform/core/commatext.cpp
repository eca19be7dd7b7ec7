#include "platform/core/commatext.h"

#include <algorithm>

namespace platform::core {

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';

// Blanks and control characters separate items outside quotes. NUL is one
// of them: a text that came from a C string may carry it.
bool separates(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

QStringList splitCommaText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSeparators = [&] {
        while (i < n && separates(text.at(i)))
            ++i;
    };
    skipSeparators();
    // Each turn takes one item and moves past at least one character, so
    // the loop ends on every text.
    while (i < n) {
        QString item;
        if (text.at(i) == kQuote) {
            ++i;
            while (i < n) {
                if (text.at(i) == kQuote) {
                    ++i;
                    if (i >= n || text.at(i) != kQuote)
                        break;
                }
                item.append(text.at(i++));
            }
        } else {
            const qsizetype start = i;
            while (i < n && !separates(text.at(i)) && text.at(i) != kComma)
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipSeparators();
        if (i < n && text.at(i) == kComma) {
            ++i;
            if (i == n)
                items.append(QString());
            skipSeparators();
        }
    }
    return items;
}

QString joinCommaText(const QStringList &items)
{
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        const bool quote = std::any_of(item.begin(), item.end(), [](QChar c) {
            return separates(c) || c == kComma || c == kQuote;
        });
        if (!quote) {
            parts.append(item);
            continue;
        }
        QString doubled = item;
        doubled.replace(kQuote, QStringLiteral("\"\""));
        parts.append(kQuote + doubled + kQuote);
    }
    return parts.join(kComma);
}

} // namespace platform::core
