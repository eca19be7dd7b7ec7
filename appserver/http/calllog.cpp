#include "appserver/http/calllog.h"

#include <QDateTime>

namespace appserver {

namespace {

// A word of the log: what a client sent is cut short and stripped of
// anything that could break a line or pose as another field.
QString logWord(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    QString out;
    for (const QChar c : text.left(64)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           QStringLiteral("_.:-[]").contains(c);
        out += plain ? c : QLatin1Char('?');
    }
    return out;
}

} // namespace

CallLog::CallLog(std::shared_ptr<LogQueue> queue) : m_queue(std::move(queue)) {}

void CallLog::write(const QString &remote, const CallRecord &record,
                    std::chrono::steady_clock::duration took)
{
    if (!m_queue)
        return;
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    m_queue->post([at, remote, record, took] {
        const double ms = std::chrono::duration<double, std::milli>(took).count();
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(at);
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7ms")
            .arg(when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs),
                 logWord(remote), logWord(record.account), logWord(record.request),
                 logWord(record.target), logWord(record.outcome))
            .arg(ms, 0, 'f', 1);
    });
}

} // namespace appserver
