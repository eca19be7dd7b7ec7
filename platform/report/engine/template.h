#pragma once

#include "platform/core/export.h"

// Report templates: XML files of ours with the extension ".fr3". readTemplate
// and writeTemplate are exact inverses: reading what was written gives the
// same model, and writing what was read gives the same text for a file
// written by writeTemplate.

#include "platform/report/engine/model.h"

#include <QString>

class QIODevice;

namespace platform::report {

inline constexpr char16_t cTemplateSuffix[] = u"fr3";

// Raises ReportError with a Spanish message naming the line and the element
// for a file that is not a well-formed template (and never crashes on one).
VANDRA_EXPORT ReportModel readTemplate(QIODevice &device, const QString &sourceName = QString());
VANDRA_EXPORT ReportModel loadTemplate(const QString &path); // a file or a ":/" resource

VANDRA_EXPORT void writeTemplate(const ReportModel &model, QIODevice &device);
VANDRA_EXPORT void saveTemplate(const ReportModel &model, const QString &path); // atomically
VANDRA_EXPORT QByteArray templateText(const ReportModel &model);

} // namespace platform::report
