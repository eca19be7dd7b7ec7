#pragma once

// The files the preview writes and reads: prepared reports (.vpr) and the
// names it proposes for them and for exports.

#include <QString>

#include <memory>

namespace platform::report {

class Document;

QString preparedSuffix();
// A file name made of a report's title (characters no file name may hold
// replaced); "informe" for none.
QString fileNameFromTitle(QString title);
// The first name in `dir` made of `title` with `suffix` that no file has yet.
QString freeFileName(const QString &dir, const QString &title, const QString &suffix);

// These raise ReportError with a Spanish message when they fail. A save is
// atomic, as exports are.
void savePrepared(const Document &document, const QString &path);
std::unique_ptr<Document> openPrepared(const QString &path);

} // namespace platform::report
