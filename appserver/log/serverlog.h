#pragma once

#include "platform/core/export.h"

#include "appserver/log/logqueue.h"

#include <QString>

#include <memory>

// The server's one log stream (standard error, so the journal under
// systemd): the call lines, the start and stop lines, and whatever Qt and
// libpq have to say, each as one whole line that begins with its time,
// written in order by the stream's own thread (see LogQueue).
namespace appserver::serverlog {

enum class Level { Info, Warning, Error };

// "2026-03-02T10:15:04.512+01:00 aviso texto": time (of the call), level,
// the text on one line (line breaks and other control characters become
// " | " or blanks).
VANDRA_EXPORT void write(Level level, const QString &text);

// The stream's queue, for writers that format their own lines (CallLog).
VANDRA_EXPORT std::shared_ptr<LogQueue> queue();

// Returns once every line written before is on standard error: before the
// process ends or writes there itself.
VANDRA_EXPORT void flush();

// From now on Qt's warnings and messages go through write() instead of
// being printed raw.
VANDRA_EXPORT void installQtMessageHandler();

// For PQsetNoticeProcessor: a notice of the database server, as a warning.
VANDRA_EXPORT void postgresNotice(void *, const char *message);

// The text as one line of the log.
VANDRA_EXPORT QString oneLine(const QString &text);

} // namespace appserver::serverlog
