#pragma once

#include <QString>

namespace platform::core {

// Whether two names are the same regardless of case, as QString::compare
// with Qt::CaseInsensitive says, answered without folding each character
// when both are plain ASCII: a field or column found by name among many of
// the same length.
inline bool sameName(const QString &a, const QString &b)
{
    // Case folding keeps a text's length.
    if (a.size() != b.size())
        return false;
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t p = x[i].unicode();
        const char16_t q = y[i].unicode();
        if (p == q)
            continue;
        if (p >= 0x80 || q >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
        if (lower(p) != lower(q))
            return false;
    }
    return true;
}

} // namespace platform::core
