/*
 * Turns the data of the remote protocol into JSON and back: field definitions, rows, packets,
 * parameters and row changes. Encoding works from a field's type, so a value travels as a bare
 * number or text and decoding needs the same definitions, matched by position; values of unknown
 * type go through encodeVariant and decodeVariant, which tag dates and binary data. deliverPacket
 * and deliverChange give in-process callers what a trip through the text would leave, without
 * building the text. Bad input ends in an exception. A per-thread cache keeps encoded definitions,
 * and LocalDateTimes keeps the zone offsets of days already met.
 */
#include "platform/remote/wire.h"

#include "platform/core/nullvalue.h"
#include "platform/remote/jsonreader_p.h"
#include "platform/remote/remoteerror.h"

#include <QJsonDocument>
#include <QLocale>
#include <QMetaType>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <limits>

namespace platform::remote::wire {

namespace {

const JsonReader kReader(QStringLiteral("Datos mal formados"));

// Marked noreturn so that functions such as valueOf can end with this call and have no value to
// return. It serves data of the wrong shape; a value that does not fit its field goes through
// invalidValue.
[[noreturn]] void malformed(const QString &detail)
{
    kReader.malformed(detail);
}

QString expected(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
        return QStringLiteral("un entero de 16 bits");
    case FieldType::Integer:
        return QStringLiteral("un entero de 32 bits");
    case FieldType::Float:
        return QStringLiteral("un número");
    case FieldType::String:
    case FieldType::FixedChar:
        return QStringLiteral("un texto");
    case FieldType::DateTime:
        return QStringLiteral("una fecha y hora");
    case FieldType::Blob:
        return QStringLiteral("datos binarios");
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("un valor");
}

// Throws with ErrorCode::Invalid. `what` is the field or parameter name, so the message tells
// which value was refused and what kind was expected in its place.
[[noreturn]] void invalidValue(FieldType type, const QString &what)
{
    throw RemoteError(
        ErrorCode::Invalid,
        QStringLiteral("El valor de «%1» no es válido: se esperaba %2.").arg(what, expected(type)));
}

// Gives an empty text for a value that is not in the table. An enumerator added without a table
// row would therefore travel as "", which valueOf refuses on the other side.
template <typename Enum, std::size_t N>
QString nameOf(const std::pair<Enum, const char *> (&names)[N], Enum value)
{
    for (const auto &[v, name] : names) {
        if (v == value)
            return QString::fromLatin1(name);
    }
    return QString();
}

// The comparison is exact, case included, so "Integer" is refused where "integer" is accepted.
// There is no fallback value: an unmatched name throws.
template <typename Enum, std::size_t N>
Enum valueOf(const std::pair<Enum, const char *> (&names)[N], const QString &name, const char *what)
{
    for (const auto &[v, n] : names) {
        if (name == QLatin1String(n))
            return v;
    }
    malformed(QStringLiteral("%1 desconocido «%2»").arg(QString::fromUtf8(what), name));
}

// These names are what travels, and one table serves both directions. Changing a name breaks the
// exchange with a peer that still uses the former one.
const std::pair<FieldType, const char *> kTypeNames[] = {
    {FieldType::Unknown, "unknown"},   {FieldType::SmallInt, "smallint"},
    {FieldType::Integer, "integer"},   {FieldType::Float, "float"},
    {FieldType::String, "string"},     {FieldType::FixedChar, "fixedchar"},
    {FieldType::DateTime, "datetime"}, {FieldType::Blob, "blob"},
};

const std::pair<ParamDirection, const char *> kDirectionNames[] = {
    {ParamDirection::Input, "input"},
    {ParamDirection::Output, "output"},
    {ParamDirection::InputOutput, "inputoutput"},
    {ParamDirection::Unknown, "unknown"},
};

const std::pair<ChangeKind, const char *> kKindNames[] = {
    {ChangeKind::Insert, "insert"},
    {ChangeKind::Update, "update"},
    {ChangeKind::Delete, "delete"},
};

// JSON has one kind of number, so a whole number is recognised by its value: 3.0 passes as 3,
// while 2.5 is refused as not being an integer. For SmallInt, 40000 is whole but above 32767 and
// gets the out-of-range message instead.
qint64 integralOf(const QJsonValue &value, FieldType type, const QString &what, qint64 min,
                  qint64 max)
{
    if (!value.isDouble())
        invalidValue(type, what);
    const double d = value.toDouble();
    // Infinities and NaN have to be stopped before the final cast, because converting them to an
    // integer is undefined behaviour. The range check that follows does the same for large finite
    // numbers.
    if (!std::isfinite(d) || d != std::trunc(d))
        invalidValue(type, what);
    // The limits passed in are those of 16 and 32 bits, which a double holds exactly. Limits near
    // 64 bits would be rounded by this conversion and the comparison would no longer be exact.
    if (d < double(min) || d > double(max)) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El valor %1 de «%2» está fuera del rango de %3.")
                              .arg(QString::number(d, 'g', 17), what, expected(type)));
    }
    return qint64(d);
}

} // namespace

QString fieldTypeName(FieldType type)
{
    return nameOf(kTypeNames, type);
}
FieldType fieldTypeFromName(const QString &name)
{
    return valueOf(kTypeNames, name, "tipo de campo");
}

QString directionName(ParamDirection direction)
{
    return nameOf(kDirectionNames, direction);
}
ParamDirection directionFromName(const QString &name)
{
    return valueOf(kDirectionNames, name, "sentido de parámetro");
}

QString changeKindName(ChangeKind kind)
{
    return nameOf(kKindNames, kind);
}
ChangeKind changeKindFromName(const QString &name)
{
    return valueOf(kKindNames, name, "tipo de cambio");
}

// The type is taken from what the variant holds, not from its content: a text with digits stays
// String. Bool counts as Integer, so it travels as 1 or 0, and a QDate counts as DateTime. Lists
// and maps give Unknown, which sends them through encodeVariant.
FieldType fieldTypeOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return FieldType::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::QString:
    case QMetaType::QChar:
        return FieldType::String;
    default:
        return FieldType::Unknown;
    }
}

// Dates travel as "yyyy-MM-ddTHH:mm:ss.zzz" local time. Rows carry many of
// them, so the usual shape is written and read by hand; anything else goes
// through Qt's ISO parser.
QString dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    // The text carries no zone, so a UTC or offset date-time is first moved to local time;
    // otherwise its digits would be read back as another instant.
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // The hand-written pattern has room for a four-digit year. Years outside 1 to 9999 are left to
    // Qt's formatting.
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
    // The cast keeps bytes of 0x80 and above positive. Such bytes, parts of non-ASCII characters,
    // then compare as values above '9' and are refused as digits.
    return uchar(text[i]);
}

// Digits at [from, from + count) of `text`, or -1.
template <class Text> int digitsAt(Text text, qsizetype from, int count)
{
    // Checks no bounds: the caller guarantees that from + count lies within the text. The callers
    // ask for at most four digits, so the int cannot overflow. A sign or a space makes the result
    // -1, as "+5" does.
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
    // The length test has to come first, since it is what makes the fixed positions readable. 19
    // units is the form without milliseconds, 23 the one with them: "2024-03-05 07:08:09" has 19
    // and gets msec 0, and with ".250" added it has 23 and gets 250.
    if ((n != 19 && n != 23) || unitAt(text, 4) != u'-' || unitAt(text, 7) != u'-' ||
        (unitAt(text, 10) != u'T' && unitAt(text, 10) != u' ') || unitAt(text, 13) != u':' ||
        unitAt(text, 16) != u':' || (n == 23 && unitAt(text, 19) != u'.'))
        return false;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2), msec = n == 23 ? digitsAt(text, 20, 3) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || msec < 0)
        return false;
    // Digits alone do not make a date: 2024-02-30 gets this far and is refused by isValid. `date`
    // and `time` are then already overwritten, so a caller may use them only when the result is
    // true.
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

} // namespace

QDateTime dateTimeFromText(const QString &text)
{
    // Tries the cheap reading first and Qt's parser second. "2024-03-05T07:08:09Z" has 20
    // characters, so the plain reading refuses it; Qt reads it as UTC and it is then converted to
    // local time. A text that neither can read gives an invalid date-time, not an exception.
    QString iso = text.trimmed();
    QDateTime value = plainLocalDateTime(iso);
    if (value.isValid())
        return value;
    // Databases often separate date and time with a space. Putting the T in place gives the parser
    // the ISO form, also for texts with a zone or an unusual number of decimals.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    value = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!value.isValid())
        return value;
    if (value.timeSpec() != Qt::LocalTime)
        value = value.toLocalTime();
    return value;
}

// Same reading as dateTimeFromText, with the day's offset taken from the cache. The text is not
// trimmed first, so one with surrounding spaces misses the short path and is trimmed by
// dateTimeFromText.
QDateTime LocalDateTimes::fromText(const QString &text)
{
    QDate date;
    QTime time;
    if (!plainParts(QStringView(text), date, time))
        return dateTimeFromText(text);
    return fromParts(date, time);
}

// Reads the digits straight from the bytes, so the usual shape costs no QString. The conversion to
// UTF-16 is made only for the texts that need Qt's parser.
QDateTime LocalDateTimes::fromText(QByteArrayView utf8)
{
    QDate date;
    QTime time;
    if (!plainParts(utf8, date, time))
        return dateTimeFromText(QString::fromUtf8(utf8));
    return fromParts(date, time);
}

namespace {

// Milliseconds from 1970-01-01 00:00 to `date` and `time` on the same clock.
qint64 wallMSecs(QDate date, QTime time)
{
    // A count on the wall clock, with no zone in it: 1970-01-02 00:00:01 gives 1 * 86,400,000 +
    // 1,000 = 86,401,000. The callers subtract the day's offset to get the real instant.
    constexpr qint64 kEpochDay = 2440588; // 1970-01-01 as a Julian day
    constexpr qint64 kMSecsPerDay = 86'400'000;
    return (date.toJulianDay() - kEpochDay) * kMSecsPerDay + time.msecsSinceStartOfDay();
}

} // namespace

// True means that `msecs` alone is enough: read back as local time it shows the date and time of
// the text. False means that the caller must use `otherwise`, which may itself be invalid when the
// text is not a date. `otherwise` is left untouched on the path of a steady day.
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
        // On a day whose offset changes, subtracting one offset could be an hour wrong, so Qt
        // resolves the local time.
        otherwise = QDateTime(date, time);
    } else {
        otherwise = dateTimeFromText(QString::fromUtf8(utf8));
    }
    if (!otherwise.isValid())
        return false;
    // `msecs` is written before the answer is known, so on false it may hold an instant whose
    // local time differs from the one asked for. The instant is turned back into local time and
    // both parts are compared to find that out.
    msecs = otherwise.toMSecsSinceEpoch();
    const QDateTime back = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    return back.date() == otherwise.date() && back.time() == otherwise.time();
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
        // Checks the shortcut against what was asked for. If the local time worked out from the
        // instant differs in any part, the constructor below decides instead.
        if (value.date() == date && value.time() == time)
            return value;
    }
    return QDateTime(date, time);
}

// Gives the offset in seconds east of UTC, or kUnsteady. A day that begins at 3600 and ends at
// 7200 is unsteady. That answer is stored too, so the two zone look-ups are not repeated for the
// other values of such a day.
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
    // Keeps the map bounded by dropping it whole when it is full. That costs only look-ups made
    // again, since each entry can be worked out from its date.
    if (m_offsets.size() >= kMaxDays)
        m_offsets.clear();
    m_offsets.insert(date.toJulianDay(), offset);
    return offset;
}

// Integers are not checked against the width of the field here: 40000 in a SmallInt field is
// encoded, and decodeValue refuses it. `what` is used only to name the value in an error.
QJsonValue encodeValue(FieldType type, const QVariant &value, const QString &what)
{
    // Null is settled before the type is looked at, so a null goes as JSON null whatever the
    // field's type.
    if (core::isNullValue(value))
        return QJsonValue(QJsonValue::Null);
    bool ok = true;
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            invalidValue(type, what);
        return QJsonValue(qint64(n));
    }
    case FieldType::Float: {
        const double d = value.toDouble(&ok);
        // JSON has no way to write an infinity or NaN, so they are refused here instead of
        // reaching the writer.
        if (!ok || !std::isfinite(d))
            invalidValue(type, what);
        return QJsonValue(d);
    }
    case FieldType::String:
    case FieldType::FixedChar:
        return QJsonValue(value.toString());
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            invalidValue(type, what);
        return QJsonValue(dateTimeText(dt));
    }
    case FieldType::Blob:
        return QJsonValue(QString::fromLatin1(value.toByteArray().toBase64()));
    case FieldType::Unknown:
        return encodeVariant(value);
    }
    return QJsonValue(QJsonValue::Null);
}

namespace {

// decodeValue, its date-times read through `dates` when given.
QVariant decodeValueWith(FieldType type, const QJsonValue &value, const QString &what,
                         LocalDateTimes *dates);

} // namespace

// Reads without an offset cache, which suits single values. Packets go through decodeValueWith
// with a LocalDateTimes shared by their rows.
QVariant decodeValue(FieldType type, const QJsonValue &value, const QString &what)
{
    return decodeValueWith(type, value, what, nullptr);
}

namespace {

QVariant decodeValueWith(FieldType type, const QJsonValue &value, const QString &what,
                         LocalDateTimes *dates)
{
    // A null, or a member that is missing, becomes an invalid QVariant for every type. Whether the
    // field is required plays no part here.
    if (value.isNull() || value.isUndefined())
        return QVariant();
    switch (type) {
    case FieldType::SmallInt:
        // A 16-bit value comes back as a plain int, the same as a 32-bit one. inDeliveredForm and
        // appendValueText look for exactly that type, so changing it here means changing it there.
        return int(integralOf(value, type, what, std::numeric_limits<qint16>::min(),
                              std::numeric_limits<qint16>::max()));
    case FieldType::Integer:
        return int(integralOf(value, type, what, std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max()));
    case FieldType::Float:
        if (!value.isDouble())
            invalidValue(type, what);
        return value.toDouble();
    case FieldType::String:
    case FieldType::FixedChar:
        if (!value.isString())
            invalidValue(type, what);
        return value.toString();
    case FieldType::DateTime: {
        if (!value.isString())
            invalidValue(type, what);
        const QDateTime dt =
            dates ? dates->fromText(value.toString()) : dateTimeFromText(value.toString());
        if (!dt.isValid())
            invalidValue(type, what);
        return dt;
    }
    case FieldType::Blob: {
        if (!value.isString())
            invalidValue(type, what);
        // The default decoding skips characters outside the base64 alphabet and would return
        // altered data. With this option a bad character ends the decoding, and the value is
        // refused.
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            invalidValue(type, what);
        return *decoded;
    }
    case FieldType::Unknown:
        return decodeVariant(value);
    }
    return QVariant();
}

} // namespace

QJsonObject encodeFieldDef(const FieldDef &field)
{
    return QJsonObject{{QStringLiteral("name"), field.name},
                       {QStringLiteral("type"), fieldTypeName(field.type)},
                       {QStringLiteral("size"), field.size},
                       {QStringLiteral("required"), field.required}};
}

FieldDef decodeFieldDef(const QJsonValue &value)
{
    const QJsonObject object = kReader.object(value, QStringLiteral("campo"));
    FieldDef field;
    field.name = kReader.text(object, QStringLiteral("name"));
    if (field.name.isEmpty())
        malformed(QStringLiteral("un campo sin nombre"));
    field.type = fieldTypeFromName(kReader.text(object, QStringLiteral("type")));
    const QJsonValue size = object.value(QStringLiteral("size"));
    // The size may be left out, and the field then keeps the value FieldDef starts with. When it
    // is present it must be a whole number and not negative: 10 passes, 10.5 and -1 do not.
    if (!size.isUndefined()) {
        if (!size.isDouble() || size.toDouble() < 0 ||
            size.toDouble() != std::trunc(size.toDouble()))
            malformed(QStringLiteral("el tamaño del campo «%1» no es un entero").arg(field.name));
        field.size = size.toInt();
    }
    // A `required` that is missing or is not a boolean counts as false and raises no error.
    field.required = object.value(QStringLiteral("required")).toBool(false);
    return field;
}

namespace {

// Compares exactly the four members that encodeFieldDef writes. A member added to the encoding
// must be added here too, or two lists differing only in it would share one cached encoding.
bool sameFields(const QList<FieldDef> &a, const QList<FieldDef> &b)
{
    if (a.size() != b.size())
        return false;
    // Lists copied from one another share their storage until one is changed, so equal addresses
    // prove equal content without visiting the fields. The name is compared last in the loop
    // below, being the costliest part.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const FieldDef &x = a.at(i), &y = b.at(i);
        if (x.type != y.type || x.size != y.size || x.required != y.required || x.name != y.name)
            return false;
    }
    return true;
}

// The last few definition lists a thread encoded, with their encoding: the
// answers of a provider carry the same definitions again and again, and
// building their objects costs more than all the rest of a small answer.
class EncodedFieldDefs final
{
public:
    struct Entry
    {
        QList<FieldDef> fields;
        QJsonArray array;
        QByteArray text; // the array as compact JSON, once asked for
        // An unfilled slot holds an empty list, which an empty definition list would match; this
        // flag keeps such slots out of the search.
        bool used = false;
    };

    // The reference points into the cache itself. It stays good until its slot is filled again,
    // which takes further look-ups of unknown lists on the same thread, so callers use it at once
    // and do not keep it.
    Entry &of(const QList<FieldDef> &fields)
    {
        for (Entry &entry : m_entries) {
            if (entry.used && sameFields(entry.fields, fields)) {
                // Sharing the caller's list makes its next look-up one comparison.
                entry.fields = fields;
                return entry;
            }
        }
        QJsonArray array;
        for (const FieldDef &field : fields)
            array.append(encodeFieldDef(field));
        Entry &entry = m_entries[m_next];
        // Slots are filled in turn, not by how recently they were used: after 16 different lists,
        // the 17th takes the first slot again. The fresh entry starts with an empty text, so the
        // text of the replaced list cannot be served for the new one.
        m_next = (m_next + 1) % kSize;
        entry = {fields, array, QByteArray(), true};
        return entry;
    }

private:
    static constexpr size_t kSize = 16;
    std::array<Entry, kSize> m_entries;
    size_t m_next = 0;
};

// One cache for each thread, so looking up and replacing entries needs no lock.
thread_local EncodedFieldDefs t_encodedFieldDefs;

} // namespace

QJsonArray encodeFieldDefs(const QList<FieldDef> &fields)
{
    return t_encodedFieldDefs.of(fields).array;
}

QList<FieldDef> decodeFieldDefs(const QJsonValue &value)
{
    QList<FieldDef> fields;
    const QJsonArray array = kReader.array(value, QStringLiteral("fields"));
    fields.reserve(array.size());
    for (const QJsonValue &item : array)
        fields.append(decodeFieldDef(item));
    return fields;
}

// Values carry no names on the wire; their position ties them to the definitions. That is why a
// row with one value too many or too few is refused as a whole.
QJsonArray encodeRow(const QList<FieldDef> &fields, const QVariantList &row)
{
    if (row.size() != fields.size())
        malformed(QStringLiteral("una fila con %1 valores para %2 campos")
                      .arg(row.size())
                      .arg(fields.size()));
    QJsonArray array;
    for (qsizetype i = 0; i < fields.size(); ++i)
        array.append(encodeValue(fields[i].type, row[i], fields[i].name));
    return array;
}

namespace {

// `dates` may be null, and the date-times are then read without a cache. The count is checked
// first, so the indexes in the loop are valid for both lists.
QVariantList decodeRowWith(const QList<FieldDef> &fields, const QJsonValue &value,
                           LocalDateTimes *dates)
{
    const QJsonArray array = kReader.array(value, QStringLiteral("fila"));
    if (array.size() != fields.size())
        malformed(QStringLiteral("una fila con %1 valores para %2 campos")
                      .arg(array.size())
                      .arg(fields.size()));
    QVariantList row;
    row.reserve(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i)
        row.append(decodeValueWith(fields[i].type, array[i], fields[i].name, dates));
    return row;
}

} // namespace

QVariantList decodeRow(const QList<FieldDef> &fields, const QJsonValue &value)
{
    return decodeRowWith(fields, value, nullptr);
}

namespace {

// What QJsonDocument writes for `value` alone (compact).
void appendJsonText(QByteArray &out, const QJsonValue &value)
{
    // A document has an array or an object at its top, so a lone value is wrapped in an array and
    // the brackets are cut off afterwards: 5 is written as "[5]" and appended as "5".
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(text.constData() + 1, text.size() - 2); // without its brackets
}

void appendDigits(QByteArray &out, int value, int width)
{
    // Holds four digits, so `width` may be 4 at most. The digits are filled in from the right,
    // with zeros in front: 7 in width 2 gives "07". Digits that do not fit the width are dropped,
    // so the caller has to keep the value in range.
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

// A text as the JSON writer quotes it, when it needs nothing but UTF-8: no
// quote, backslash, control character or surrogate. False otherwise, with
// nothing written.
bool appendPlainString(QByteArray &out, const QString &text)
{
    // The whole text is looked at before the first byte is written. The caller falls back to the
    // general writer on false, and a half-written string would corrupt its output.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u))
            return false;
    }
    out.append('"');
    out.append(text.toUtf8());
    out.append('"');
    return true;
}

// One value as encodeValue gives it, written as the JSON writer writes that
// value: the values of a fetch in their delivered form are written straight
// into the text (no JSON value, no array per row, no formatting call per
// date-time); anything else takes encodeValue and the writer, so the bytes
// and the refusals are the same.
void appendValueText(QByteArray &out, FieldType type, const QVariant &value, const QString &what)
{
    if (core::isNullValue(value)) {
        out.append("null");
        return;
    }
    const void *data = value.constData();
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        // Only the exact stored type may be read through `data`. An Integer field holding a
        // qlonglong or a text leaves the switch here and is converted by encodeValue.
        if (value.typeId() == QMetaType::Int) {
            out.append(QByteArray::number(*static_cast<const int *>(data)));
            return;
        }
        break;
    case FieldType::Float:
        if (value.typeId() == QMetaType::Double) {
            // A JSON value keeps a whole number that a double holds exactly
            // as an integer, and the writer writes it so; other numbers in
            // their shortest form. Negative zero and whole numbers beyond
            // 2^53 are left to the writer.
            const double d = *static_cast<const double *>(data);
            constexpr double kExact = 9007199254740992.0; // 2^53
            // Traced: 2.5 is written here as "2.5"; 3.0 passes on to the next test and is written
            // as "3". NaN and the infinities fail both tests and reach encodeValue, which refuses
            // them.
            if (std::isfinite(d) && std::trunc(d) != d) {
                out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
                return;
            }
            if (std::abs(d) < kExact && !(d == 0 && std::signbit(d))) {
                out.append(QByteArray::number(qint64(d)));
                return;
            }
        }
        break;
    case FieldType::String:
    case FieldType::FixedChar:
        if (value.typeId() == QMetaType::QString &&
            appendPlainString(out, *static_cast<const QString *>(data)))
            return;
        break;
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime &dt = *static_cast<const QDateTime *>(data);
            // A date-time in another time spec would first need converting to local time, so it is
            // left to encodeValue. The year limits keep the four-digit field below from cutting a
            // number short.
            if (dt.isValid() && dt.timeSpec() == Qt::LocalTime) {
                const QDate d = dt.date();
                const QTime t = dt.time();
                if (d.year() >= 1 && d.year() <= 9999) {
                    // dateTimeText's "yyyy-MM-ddTHH:mm:ss.zzz"
                    out.append('"');
                    appendDigits(out, d.year(), 4);
                    out.append('-');
                    appendDigits(out, d.month(), 2);
                    out.append('-');
                    appendDigits(out, d.day(), 2);
                    out.append('T');
                    appendDigits(out, t.hour(), 2);
                    out.append(':');
                    appendDigits(out, t.minute(), 2);
                    out.append(':');
                    appendDigits(out, t.second(), 2);
                    out.append('.');
                    appendDigits(out, t.msec(), 3);
                    out.append('"');
                    return;
                }
            }
        }
        break;
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray) {
            // The base64 alphabet has no character that JSON must escape, so the quotes can be put
            // round it directly.
            out.append('"');
            out.append(static_cast<const QByteArray *>(data)->toBase64());
            out.append('"');
            return;
        }
        break;
    case FieldType::Unknown:
        break;
    }
    // The common end for whatever the short paths did not take, including the values that must be
    // refused: encodeValue throws for those.
    appendJsonText(out, encodeValue(type, value, what));
}

} // namespace

QByteArray encodePacketText(const DataPacket &packet)
{
    // Nothing called while the rows are written looks into the cache again, so this reference
    // holds to the end of the function. A call added below that encodes other definitions could
    // reuse the slot.
    EncodedFieldDefs::Entry &fields = t_encodedFieldDefs.of(packet.fields);
    // An encoded array has at least its two brackets, so an empty text means that it has not been
    // made yet. It is then kept in the entry for the next packet with the same fields.
    if (fields.text.isEmpty())
        fields.text = QJsonDocument(fields.array).toJson(QJsonDocument::Compact);
    // The members in the order QJsonObject keeps them: by name. The rows are
    // written as a stream, value by value.
    QByteArray text;
    // An estimate to avoid repeated growing, not a limit: 12 bytes for a value, and 3 for a row's
    // brackets and comma. 100 rows of 5 fields reserve 100 * 63 = 6,300 bytes besides the
    // definitions; the fixed parts take 21 of the 32.
    text.reserve(fields.text.size() + 32 + packet.rows.size() * (packet.fields.size() * 12 + 3));
    text.append("{\"fields\":");
    text.append(fields.text);
    text.append(",\"rows\":[");
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        const QVariantList &row = packet.rows.at(r);
        if (row.size() != packet.fields.size())
            malformed(QStringLiteral("una fila con %1 valores para %2 campos")
                          .arg(row.size())
                          .arg(packet.fields.size()));
        if (r > 0)
            text.append(',');
        text.append('[');
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text.append(',');
            const FieldDef &field = packet.fields.at(i);
            appendValueText(text, field.type, row.at(i), field.name);
        }
        text.append(']');
    }
    text.append("]}");
    return text;
}

// The same members as encodePacketText, as a JSON object for callers that put the packet inside a
// larger one. A member added to one has to be added to the other.
QJsonObject encodePacket(const DataPacket &packet)
{
    QJsonArray rows;
    for (const QVariantList &row : packet.rows)
        rows.append(encodeRow(packet.fields, row));
    return QJsonObject{{QStringLiteral("fields"), encodeFieldDefs(packet.fields)},
                       {QStringLiteral("rows"), rows}};
}

DataPacket decodePacket(const QJsonValue &value)
{
    const QJsonObject object = kReader.object(value, QStringLiteral("packet"));
    DataPacket packet;
    // The definitions come first because each row is read by them. If one value is refused the
    // exception leaves the function, and no partial packet is returned.
    packet.fields = decodeFieldDefs(object.value(QStringLiteral("fields")));
    const QJsonArray rows =
        kReader.array(object.value(QStringLiteral("rows")), QStringLiteral("rows"));
    packet.rows.reserve(rows.size());
    // Shared by the rows, so a date found in many of them has its zone offset worked out once.
    LocalDateTimes dates;
    for (const QJsonValue &row : rows)
        packet.rows.append(decodeRowWith(packet.fields, row, &dates));
    return packet;
}

// Read in place: a packet holds many values.
bool inDeliveredForm(FieldType type, const QVariant &value)
{
    // An invalid variant is what decodeValue gives for null, so it is already in its final form
    // for any type.
    if (!value.isValid())
        return true;
    const void *data = value.constData();
    switch (type) {
    case FieldType::SmallInt: {
        if (value.typeId() != QMetaType::Int)
            return false;
        const int n = *static_cast<const int *>(data);
        // The type alone is not enough: an int of 40000 in a SmallInt field has to go on to the
        // decoding, which refuses it.
        return n >= std::numeric_limits<qint16>::min() && n <= std::numeric_limits<qint16>::max();
    }
    case FieldType::Integer:
        return value.typeId() == QMetaType::Int;
    case FieldType::Float:
        return value.typeId() == QMetaType::Double &&
               std::isfinite(*static_cast<const double *>(data));
    case FieldType::String:
    case FieldType::FixedChar:
        return value.typeId() == QMetaType::QString;
    case FieldType::DateTime: {
        if (value.typeId() != QMetaType::QDateTime)
            return false;
        const QDateTime &dt = *static_cast<const QDateTime *>(data);
        if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
            return false;
        // Days compare as numbers; a year is worked out from one.
        const QDate date = dt.date();
        // These are the years that the usual text form can carry. A date outside them answers
        // false and takes the full conversion.
        return date >= QDate(1, 1, 1) && date <= QDate(9999, 12, 31);
    }
    case FieldType::Blob:
        return value.typeId() == QMetaType::QByteArray;
    case FieldType::Unknown:
        break;
    }
    return false;
}

// Makes the rows hold what a remote client would have decoded, changing only the values that
// differ: a qlonglong 5 in an Integer field becomes an int 5, and a QDate in a DateTime field
// becomes a local QDateTime. The packet is taken by value, so an exception does not leave the
// caller with a half-converted one.
DataPacket deliverPacket(DataPacket packet)
{
    // The mark is taken at its word and the rows are not looked at again. Code that puts other
    // values into a marked packet must clear it.
    if (packet.delivered)
        return packet;
    const QList<FieldDef> &fields = packet.fields;
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        // Read through a const view, because a plain index would make a shared list copy itself.
        // The copy is made only at the write further down, so a packet already in its delivered
        // form goes on sharing its rows.
        const QVariantList &row = std::as_const(packet.rows).at(r);
        if (row.size() != fields.size())
            malformed(QStringLiteral("una fila con %1 valores para %2 campos")
                          .arg(row.size())
                          .arg(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const FieldDef &field = fields.at(i);
            if (inDeliveredForm(field.type, row.at(i)))
                continue;
            QVariant &value = packet.rows[r][i];
            value = decodeValue(field.type, encodeValue(field.type, value, field.name), field.name);
        }
    }
    packet.delivered = true;
    return packet;
}

QJsonObject encodeParam(const Param &param)
{
    FieldType type = param.type;
    // The type travels beside the value, so one worked out here lets the receiver restore it: a
    // QDate of unknown type is sent as "datetime" and comes back as a date-time. A null gives no
    // hint and stays "unknown".
    if (type == FieldType::Unknown && !param.value.isNull())
        type = fieldTypeOf(param.value);
    return QJsonObject{{QStringLiteral("name"), param.name},
                       {QStringLiteral("type"), fieldTypeName(type)},
                       {QStringLiteral("direction"), directionName(param.direction)},
                       {QStringLiteral("value"), encodeValue(type, param.value, param.name)}};
}

Param decodeParam(const QJsonValue &value)
{
    const QJsonObject object = kReader.object(value, QStringLiteral("parámetro"));
    Param param;
    param.name = kReader.text(object, QStringLiteral("name"));
    if (param.name.isEmpty())
        malformed(QStringLiteral("un parámetro sin nombre"));
    // Type and direction may be left out, unlike the name. Without a type the value is read by its
    // JSON form through decodeVariant; without a direction the parameter is an input.
    const QString type = kReader.text(object, QStringLiteral("type"), false);
    param.type = type.isEmpty() ? FieldType::Unknown : fieldTypeFromName(type);
    const QString direction = kReader.text(object, QStringLiteral("direction"), false);
    param.direction = direction.isEmpty() ? ParamDirection::Input : directionFromName(direction);
    param.value = decodeValue(param.type, object.value(QStringLiteral("value")), param.name);
    return param;
}

QJsonArray encodeParams(const ParamList &params)
{
    QJsonArray array;
    for (const Param &param : params)
        array.append(encodeParam(param));
    return array;
}

// A missing or null list means no parameters. Anything else that is not an array is refused.
ParamList decodeParams(const QJsonValue &value)
{
    ParamList params;
    if (value.isUndefined() || value.isNull())
        return params;
    const QJsonArray array = kReader.array(value, QStringLiteral("params"));
    for (const QJsonValue &item : array)
        params.append(decodeParam(item));
    return params;
}

QJsonObject encodeChange(const RowChange &change)
{
    QJsonObject object{{QStringLiteral("kind"), changeKindName(change.kind)},
                       {QStringLiteral("fields"), encodeFieldDefs(change.fields)}};
    // An inserted row has no former values and a deleted one has no new ones, so an empty array
    // takes their place. Whatever the change holds in that list is not looked at, and its length
    // does not matter.
    object.insert(QStringLiteral("original"), change.kind == ChangeKind::Insert
                                                  ? QJsonArray()
                                                  : encodeRow(change.fields, change.original));
    object.insert(QStringLiteral("current"), change.kind == ChangeKind::Delete
                                                 ? QJsonArray()
                                                 : encodeRow(change.fields, change.current));
    return object;
}

RowChange decodeChange(const QJsonValue &value)
{
    const QJsonObject object = kReader.object(value, QStringLiteral("change"));
    RowChange change;
    change.kind = changeKindFromName(kReader.text(object, QStringLiteral("kind")));
    change.fields = decodeFieldDefs(object.value(QStringLiteral("fields")));
    // Reads only the rows that the kind calls for. The member for the other row is ignored, even
    // if it is filled or missing.
    if (change.kind != ChangeKind::Insert)
        change.original = decodeRow(change.fields, object.value(QStringLiteral("original")));
    if (change.kind != ChangeKind::Delete)
        change.current = decodeRow(change.fields, object.value(QStringLiteral("current")));
    return change;
}

RowChange deliverChange(RowChange change)
{
    // What the client's encoding refuses comes first, then what the
    // server's decoding refuses: field definitions, then each row.
    struct Encoded
    {
        // Points into the lists of `change`, which stay in place until the function returns. The
        // row and position tell the second pass where to put the decoded value.
        QVariantList *row;
        qsizetype at;
        QJsonValue value;
    };
    QList<Encoded> encoded;
    // Only encodes and remembers. Writing decoded values back already here would report a refusal
    // of the decoding for the original row before one of the encoding for the current row.
    const auto encodeOnly = [&](QVariantList &row) {
        if (row.size() != change.fields.size())
            malformed(QStringLiteral("una fila con %1 valores para %2 campos")
                          .arg(row.size())
                          .arg(change.fields.size()));
        for (qsizetype i = 0; i < row.size(); ++i) {
            const FieldDef &field = change.fields.at(i);
            if (!inDeliveredForm(field.type, std::as_const(row).at(i)))
                encoded.append({&row, i, encodeValue(field.type, row.at(i), field.name)});
        }
    };
    // The list that encodeChange would send empty is emptied here too, so both routes hand over
    // the same change.
    if (change.kind == ChangeKind::Insert)
        change.original.clear();
    else
        encodeOnly(change.original);
    if (change.kind == ChangeKind::Delete)
        change.current.clear();
    else
        encodeOnly(change.current);
    // The same two refusals that decodeFieldDef makes for a definition. They apply even when every
    // value was already in its delivered form and there is nothing to decode.
    for (const FieldDef &field : std::as_const(change.fields)) {
        if (field.name.isEmpty())
            malformed(QStringLiteral("un campo sin nombre"));
        if (field.size < 0)
            malformed(QStringLiteral("el tamaño del campo «%1» no es un entero").arg(field.name));
    }
    // The entries stand in the order in which they were added, original row before current row, so
    // the first refusal is the one that decodeChange would meet first.
    for (const Encoded &e : std::as_const(encoded)) {
        const FieldDef &field = change.fields.at(e.at);
        (*e.row)[e.at] = decodeValue(field.type, e.value, field.name);
    }
    return change;
}

// For values without a field type, so the JSON itself must tell what they are. The types inside
// lists and maps are handled by calling itself for each item; a type not listed is refused with
// its name.
QJsonValue encodeVariant(const QVariant &value)
{
    if (core::isNullValue(value))
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QJsonValue(qint64(value.toLongLong()));
    // An unsigned 64-bit number can be larger than a qint64, so it takes the double path, which
    // holds whole numbers exactly up to 2^53.
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw RemoteError(
                ErrorCode::Invalid,
                QStringLiteral("Un valor no es un número finito y no puede enviarse."));
        return QJsonValue(d);
    }
    case QMetaType::QString:
    case QMetaType::QChar:
        return QJsonValue(value.toString());
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        // A bare text would come back as a string, so dates and binary data are wrapped in an
        // object with one tagged member. decodeVariant takes an object with only that member as
        // the tagged value, so a map must not use these names as its single key.
        return QJsonObject{{QStringLiteral("$datetime"), dateTimeText(value.toDateTime())}};
    case QMetaType::QByteArray:
        return QJsonObject{
            {QStringLiteral("$blob"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(encodeVariant(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encodeVariant(it.value()));
        return object;
    }
    default:
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("No se puede enviar un valor de tipo %1.")
                              .arg(QString::fromLatin1(value.typeName())));
    }
}

QVariant decodeVariant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers take the smallest type that fits: 3 gives int, 3,000,000,000 gives
        // qlonglong, and from 2^53 on the double is kept. The numeric type that was sent is not
        // preserved: a double 3.0 comes back as the int 3.
        if (d == std::trunc(d) && std::abs(d) < 9007199254740992.0) {
            const qint64 n = value.toInteger();
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return int(n);
            return qlonglong(n);
        }
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(decodeVariant(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Both conditions matter: an object with "$datetime" and other members is an ordinary map.
        // A tagged value that cannot be read is an error and does not fall back to being a map.
        if (object.size() == 1 && object.contains(QStringLiteral("$datetime"))) {
            const QDateTime dt =
                dateTimeFromText(object.value(QStringLiteral("$datetime")).toString());
            if (!dt.isValid())
                malformed(QStringLiteral("una fecha y hora no válida"));
            return dt;
        }
        if (object.size() == 1 && object.contains(QStringLiteral("$blob"))) {
            auto decoded = QByteArray::fromBase64Encoding(
                object.value(QStringLiteral("$blob")).toString().toLatin1(),
                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                malformed(QStringLiteral("datos binarios no válidos"));
            return *decoded;
        }
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), decodeVariant(it.value()));
        return map;
    }
    }
    return QVariant();
}

} // namespace platform::remote::wire
