// Encodes export text. Windows-1252 is Latin-1 except for 0x80-0x9F, which
// hold typographic characters; those come from the table below.
#include "platform/report/engine/textencoding.h"

#include <QList>

namespace platform::report {

namespace {

// Unicode of the bytes 0x80 to 0x9F in Windows-1252; 0 where the code page has none.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int ansiByte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] && kAnsiHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QByteArray encodeText(const QString &text, TextEncoding encoding, char replacement)
{
    if (encoding != TextEncoding::Ansi)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        const int b = ansiByte(c);
        if (b >= 0)
            out.append(char(b));
        else if (replacement)
            out.append(replacement);
        else
            out.append("&#" + QByteArray::number(quint32(c)) + ';');
    }
    return out;
}

QString encodingName(TextEncoding encoding)
{
    return encoding == TextEncoding::Ansi ? QStringLiteral("windows-1252")
                                          : QStringLiteral("UTF-8");
}

} // namespace platform::report
