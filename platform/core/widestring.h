#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QtGlobal>

// Length-prefixed wide strings for the C interface between the host and its
// modules: a char16_t pointer to the first character, with the length in
// bytes as a 32-bit number just before it and a NUL after the last character.
// The length counts, so a text may hold NUL characters; the final NUL lets a
// caller read it as a plain NUL-terminated text too. A null pointer is the
// empty text. Only the functions below allocate and free them, so host and
// module share one allocator.
extern "C" {

// A new string holding `length` characters copied from `characters` (which may
// be null when `length` is 0). Returns null only when memory runs out.
__attribute__((visibility("default"))) char16_t *VWideStrAlloc(const char16_t *characters,
                                                               quint32 length);
// Frees a string made by VWideStrAlloc; null is allowed and does nothing.
__attribute__((visibility("default"))) void VWideStrFree(char16_t *text);
// The number of characters of the string (0 for null).
__attribute__((visibility("default"))) quint32 VWideStrLen(const char16_t *text);
}

namespace platform::core {

// A new length-prefixed copy of `text`; the caller frees it with VWideStrFree.
// Throws std::bad_alloc when memory runs out.
VANDRA_EXPORT char16_t *allocWideString(const QString &text);

// The text of a length-prefixed string (null gives the empty text).
VANDRA_EXPORT QString fromWideString(const char16_t *text);

// The text of a NUL-terminated UTF-16 string (null gives the empty text).
VANDRA_EXPORT QString fromNulTerminated(const char16_t *text);

// Owns one length-prefixed string, e.g. for a call into a module.
class VANDRA_EXPORT WideString final
{
public:
    WideString() = default;
    explicit WideString(const QString &text) : m_data(allocWideString(text)) {}
    ~WideString() { VWideStrFree(m_data); }
    WideString(const WideString &) = delete;
    WideString &operator=(const WideString &) = delete;

    const char16_t *data() const { return m_data; }
    // The address of the held pointer, for functions that release what it
    // holds and store a new string into it.
    char16_t **slot() { return &m_data; }
    QString toString() const { return fromWideString(m_data); }

private:
    char16_t *m_data = nullptr;
};

} // namespace platform::core
