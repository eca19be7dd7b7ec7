// The papers a template can name: the code it records, Qt's page size, the
// portrait size in millimetres and the caption the designer shows. One table
// serves templates, the designer, the preview's page set-up and printing.
#pragma once

#include "platform/core/export.h"

#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <span>

namespace platform::report {

struct VANDRA_EXPORT Paper
{
    int code;
    QPageSize::PageSizeId id;
    QSizeF mm; // portrait width x height
    const char *name;
};

// A size of its own, not one of the table's.
inline constexpr int cCustomPaper = 256;

VANDRA_EXPORT std::span<const Paper> papers();
// The paper of `code`, or null for a size of its own or an unknown code.
VANDRA_EXPORT const Paper *paperByCode(int code);
// The code of a page size: one of the table's, else cCustomPaper.
VANDRA_EXPORT int paperCodeOf(const QPageSize &size);
// "A4 (210 × 297 mm)", with the decimal comma.
VANDRA_EXPORT QString paperCaption(const Paper &paper);

} // namespace platform::report
