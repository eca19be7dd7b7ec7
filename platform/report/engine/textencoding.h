#pragma once

#include "platform/core/export.h"

// The character encodings the text-based export filters write.

#include <QByteArray>
#include <QString>

namespace platform::report {

enum class TextEncoding {
    Default, // the platform's own encoding: UTF-8
    Ansi,    // the single-byte Western code page (Windows-1252)
    Utf8,
};

// `text` in `encoding`. A character the encoding cannot hold becomes
// `replacement` (Ansi only); with an empty replacement, HTML's numeric
// character reference of it ("&#8364;").
VANDRA_EXPORT QByteArray encodeText(const QString &text, TextEncoding encoding,
                                    char replacement = '?');

// The name a document declares for the encoding ("UTF-8", "windows-1252").
VANDRA_EXPORT QString encodingName(TextEncoding encoding);

} // namespace platform::report
