/*
 * Trims and converts text by comparing character codes, so no locale affects the result. The two
 * functions are independent: toInt32 does not trim, so " 5" throws.
 */
#include "platform/core/convert.h"

#include "platform/core/exception.h"

#include <limits>

namespace platform::core {

QString trimText(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

int toInt32(const QString &text)
{
    const auto invalid = [&text] {
        return EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Catches both empty text and a sign with no digits after it.
    if (i == text.size())
        throw invalid();
    // Accumulated as a negative number so that the minimum value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            throw invalid();
        value = value * 10 - (c - u'0');
        // Tested after each digit, so value stays far inside 64 bits however long the text is.
        if (value < qint64(std::numeric_limits<int>::min()))
            throw invalid();
    }
    if (!negative) {
        value = -value;
        // "2147483648" passes the loop as -2147483648, which fits, and is refused only here, once
        // positive.
        if (value > std::numeric_limits<int>::max())
            throw invalid();
    }
    return int(value);
}

} // namespace platform::core
