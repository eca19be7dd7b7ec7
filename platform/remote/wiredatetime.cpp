// Date-times on the wire: the text of a local time, written and read by hand
// in its usual shape ("2026-03-01T14:05:09.250"), and many of them read one
// after another with the offset of each day worked out once.
#include "platform/remote/wire.h"

#include <QTimeZone>

namespace platform::remote::wire {

// Dates travel as "yyyy-MM-ddTHH:mm:ss.zzz" local time. Rows carry many of
// them, so the usual shape is written and read by hand; anything else goes
// through Qt's ISO parser.
QString dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (d.year() < 1 || d.year() > 9999)
        return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second(), t.msec());
}

namespace {

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t unitAt(QByteArrayView text, qsizetype i)
{
    return uchar(text[i]);
}

// Digits at [from, from + count) of `text`, or -1.
template <class Text> int digitsAt(Text text, qsizetype from, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = unitAt(text, from + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd[T ]HH:mm:ss[.zzz]" with no zone: its date and time, or false.
// Read in place, from text or from the bytes a database gave.
template <class Text> bool plainParts(Text text, QDate &date, QTime &time)
{
    const qsizetype n = text.size();
    if ((n != 19 && n != 23) || unitAt(text, 4) != u'-' || unitAt(text, 7) != u'-' ||
        (unitAt(text, 10) != u'T' && unitAt(text, 10) != u' ') || unitAt(text, 13) != u':' ||
        unitAt(text, 16) != u':' || (n == 23 && unitAt(text, 19) != u'.'))
        return false;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2), msec = n == 23 ? digitsAt(text, 20, 3) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || msec < 0)
        return false;
    date = QDate(year, month, day);
    time = QTime(hour, minute, second, msec);
    return date.isValid() && time.isValid();
}

// The same text as a local date-time; an invalid value otherwise.
QDateTime plainLocalDateTime(const QString &text)
{
    QDate date;
    QTime time;
    if (!plainParts(QStringView(text), date, time))
        return {};
    return QDateTime(date, time);
}

constexpr qint64 kEpochDay = 2440588; // 1970-01-01 as a Julian day
constexpr qint64 kMSecsPerDay = 86'400'000;

// The day that holds `msecs` milliseconds from 1970-01-01 00:00, as a
// count of days from then (negative before it).
qint64 dayOf(qint64 msecs)
{
    qint64 day = msecs / kMSecsPerDay;
    if (msecs % kMSecsPerDay < 0)
        --day;
    return day;
}

// Milliseconds from 1970-01-01 00:00 to `date` and `time` on the same clock.
qint64 wallMSecs(QDate date, QTime time)
{
    return (date.toJulianDay() - kEpochDay) * kMSecsPerDay + time.msecsSinceStartOfDay();
}

} // namespace

QDateTime dateTimeFromText(const QString &text)
{
    QString iso = text.trimmed();
    QDateTime value = plainLocalDateTime(iso);
    if (value.isValid())
        return value;
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    value = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!value.isValid())
        return value;
    if (value.timeSpec() != Qt::LocalTime)
        value = value.toLocalTime();
    return value;
}

QDateTime LocalDateTimes::fromText(const QString &text)
{
    QDate date;
    QTime time;
    if (!plainParts(QStringView(text), date, time))
        return dateTimeFromText(text);
    return fromParts(date, time);
}

QDateTime LocalDateTimes::fromText(QByteArrayView utf8)
{
    QDate date;
    QTime time;
    if (!plainParts(utf8, date, time))
        return dateTimeFromText(QString::fromUtf8(utf8));
    return fromParts(date, time);
}

bool LocalDateTimes::instantFromText(QByteArrayView utf8, qint64 &msecs, QDateTime &otherwise)
{
    QDate date;
    QTime time;
    if (plainParts(utf8, date, time)) {
        const int offset = dayOffset(date);
        if (offset != kUnsteady) {
            // The day has one offset throughout, so the local time read
            // back from this instant is the one given.
            msecs = wallMSecs(date, time) - qint64(offset) * 1000;
            return true;
        }
        otherwise = QDateTime(date, time);
    } else {
        otherwise = dateTimeFromText(QString::fromUtf8(utf8));
    }
    if (!otherwise.isValid())
        return false;
    msecs = otherwise.toMSecsSinceEpoch();
    const QDateTime back = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    return back.date() == otherwise.date() && back.time() == otherwise.time();
}

QDateTime LocalDateTimes::fromLocalMSecs(qint64 msecs)
{
    const qint64 day = dayOf(msecs);
    return fromParts(QDate::fromJulianDay(day + kEpochDay),
                     QTime::fromMSecsSinceStartOfDay(int(msecs - day * kMSecsPerDay)));
}

bool LocalDateTimes::instantFromLocalMSecs(qint64 msecs, qint64 &utcMSecs)
{
    const int offset = dayOffset(QDate::fromJulianDay(dayOf(msecs) + kEpochDay));
    if (offset == kUnsteady)
        return false;
    utcMSecs = msecs - qint64(offset) * 1000;
    return true;
}

qint64 LocalDateTimes::localMSecsOf(qint64 utcMSecs)
{
    const qint64 day = dayOf(utcMSecs);
    auto known = m_utcOffsets.constFind(day);
    if (known == m_utcOffsets.cend()) {
        // As for local days: the same offset at both ends of a UTC day holds
        // throughout it.
        const qint64 start = day * kMSecsPerDay;
        const int first = QDateTime::fromMSecsSinceEpoch(start, Qt::LocalTime).offsetFromUtc();
        const int last =
            QDateTime::fromMSecsSinceEpoch(start + kMSecsPerDay - 1, Qt::LocalTime).offsetFromUtc();
        if (m_utcOffsets.size() >= kMaxDays)
            m_utcOffsets.clear();
        known = m_utcOffsets.insert(day, first == last ? first : kUnsteady);
    }
    if (*known != kUnsteady)
        return utcMSecs + qint64(*known) * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime);
    return wallMSecs(local.date(), local.time());
}

QDateTime LocalDateTimes::fromParts(QDate date, QTime time)
{
    const int offset = dayOffset(date);
    if (offset != kUnsteady) {
        // The instant from the day's offset, its local time worked out from
        // it: a look-up of the zone one way, cheaper than the search that
        // turning a local time into an instant is.
        QDateTime value = QDateTime::fromMSecsSinceEpoch(
            wallMSecs(date, time) - qint64(offset) * 1000, Qt::LocalTime);
        if (value.date() == date && value.time() == time)
            return value;
    }
    return QDateTime(date, time);
}

int LocalDateTimes::dayOffset(QDate date)
{
    const auto known = m_offsets.constFind(date.toJulianDay());
    if (known != m_offsets.cend())
        return *known;
    // A day whose first and last moments have the same offset has that
    // offset throughout: zones change theirs at most once a day.
    const QDateTime first(date, QTime(0, 0));
    const QDateTime last(date, QTime(23, 59, 59, 999));
    const int offset =
        first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc()
            ? first.offsetFromUtc()
            : kUnsteady;
    if (m_offsets.size() >= kMaxDays)
        m_offsets.clear();
    m_offsets.insert(date.toJulianDay(), offset);
    return offset;
}

} // namespace platform::remote::wire
