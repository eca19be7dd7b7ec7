/*
 * Keeps a string and its byte length in one malloc block and hands out a pointer past the 4-byte
 * prefix. VWideStrLen and VWideStrFree step back from that pointer, so they accept only pointers
 * made by VWideStrAlloc.
 */
#include "platform/core/widestring.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kPrefix = sizeof(quint32);

const quint32 *prefixOf(const char16_t *text)
{
    return reinterpret_cast<const quint32 *>(reinterpret_cast<const char *>(text) - kPrefix);
}

} // namespace

// "abc" takes 4 + 6 + 2 = 12 bytes with 6 in the prefix. Lengths above 2147483644 return null
// before anything is allocated.
extern "C" char16_t *VWideStrAlloc(const char16_t *characters, quint32 length)
{
    // The byte length must fit the 32-bit prefix.
    if (length > (std::numeric_limits<quint32>::max() - kPrefix - sizeof(char16_t)) / 2)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(char16_t);
    char *block = static_cast<char *>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const quint32 byteLength = quint32(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    auto *text = reinterpret_cast<char16_t *>(block + kPrefix);
    if (bytes > 0)
        std::memcpy(text, characters, bytes);
    text[length] = u'\0';
    return text;
}

extern "C" void VWideStrFree(char16_t *text)
{
    if (text)
        std::free(reinterpret_cast<char *>(text) - kPrefix);
}

extern "C" quint32 VWideStrLen(const char16_t *text)
{
    // The prefix counts bytes: 6 / 2 gives 3 characters.
    return text ? *prefixOf(text) / sizeof(char16_t) : 0;
}

namespace platform::core {

char16_t *allocWideString(const QString &text)
{
    char16_t *copy =
        VWideStrAlloc(reinterpret_cast<const char16_t *>(text.utf16()), quint32(text.size()));
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

QString fromWideString(const char16_t *text)
{
    if (!text)
        return QString();
    // Takes the length from the prefix, so embedded NULs survive; fromNulTerminated stops at the
    // first one and needs no prefix.
    return QString(reinterpret_cast<const QChar *>(text), qsizetype(VWideStrLen(text)));
}

QString fromNulTerminated(const char16_t *text)
{
    if (!text)
        return QString();
    return QString::fromUtf16(text);
}

} // namespace platform::core
