// Values of the wire format: the names of the enumerations, one value of a
// field by its type (encodeValue, decodeValue, inDeliveredForm) and the
// free-form values of method calls (encodeVariant, decodeVariant).
#include "platform/remote/wire_p.h"

#include "platform/core/nullvalue.h"
#include "platform/remote/remoteerror.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace platform::remote::wire {

namespace detail {

// Converts values between QVariant and the JSON that travels on the wire. There are two ways in
// and out: typed values, where a FieldType fixes which JSON is acceptable, and free-form ones,
// where the value itself decides and dates and bytes travel as one-key tagged objects. A field of
// type Unknown passes from the first way to the second. Failures are exceptions: the detail
// helpers report bad structure through one shared JsonReader, and bad field values as RemoteError
// with the name of the field. inDeliveredForm tells whether a value already looks as decodeValue
// would return it.
const JsonReader &reader()
{
    static const JsonReader kReader(QStringLiteral("Datos mal formados"));
    return kReader;
}

void malformed(const QString &detail)
{
    reader().malformed(detail);
}

void wrongRowSize(qsizetype values, qsizetype fields)
{
    malformed(QStringLiteral("una fila con %1 valores para %2 campos").arg(values).arg(fields));
}

// The phrase completes the messages of invalidValue and outOfRange, so it has to read well after
// «se esperaba» and «fuera del rango de». Unknown falls to the general wording.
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

// Does not return: callers go on to use the value right after the check. Both texts go into one
// arg call, so a «%2» inside the field name is not taken for a placeholder.
void invalidValue(FieldType type, const QString &what)
{
    throw RemoteError(
        ErrorCode::Invalid,
        QStringLiteral("El valor de «%1» no es válido: se esperaba %2.").arg(what, expected(type)));
}

// Seventeen significant digits identify a double and keep large integers readable: 3000000000
// appears in full, where the default six digits would give 3e+09.
void outOfRange(FieldType type, double value, const QString &what)
{
    throw RemoteError(ErrorCode::Invalid,
                      QStringLiteral("El valor %1 de «%2» está fuera del rango de %3.")
                          .arg(QString::number(value, 'g', 17), what, expected(type)));
}

} // namespace detail

using detail::invalidValue;
using detail::malformed;

namespace {

// Gives a null string when the table lacks the value, so a new enumerator needs its row in the
// table before it can be sent.
template <typename Enum, std::size_t N>
QString nameOf(const std::pair<Enum, const char *> (&names)[N], Enum value)
{
    for (const auto &[v, name] : names) {
        if (v == value)
            return QString::fromLatin1(name);
    }
    return QString();
}

// The match is exact and case-sensitive. An unlisted name ends in malformed, which must throw
// because no value is returned after it. The name comes from the input and what may hold accents,
// hence the single arg call and fromUtf8.
template <typename Enum, std::size_t N>
Enum valueOf(const std::pair<Enum, const char *> (&names)[N], const QString &name, const char *what)
{
    for (const auto &[v, n] : names) {
        if (name == QLatin1String(n))
            return v;
    }
    malformed(QStringLiteral("%1 desconocido «%2»").arg(QString::fromUtf8(what), name));
}

// Read in both directions, by value and by name, so neither may repeat. The texts are part of the
// wire format: changing one breaks the exchange with a peer that still uses the old one.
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

template <class Value>
qint64 integralOf(const Value &value, FieldType type, const QString &what, qint64 min, qint64 max)
{
    if (!value.isDouble())
        invalidValue(type, what);
    const double d = value.toDouble();
    // Infinity equals its own truncation, so the comparison alone would let it through.
    if (!std::isfinite(d) || d != std::trunc(d))
        invalidValue(type, what);
    // Has to come before the cast: converting a double that does not fit the integer type is
    // undefined behaviour.
    if (d < double(min) || d > double(max))
        detail::outOfRange(type, d, what);
    return qint64(d);
}

// One body for QJsonValue and for a reference into a JSON container. Null and undefined give an
// invalid QVariant whatever the type; otherwise the JSON kind must match the field, so a number
// written as text is refused and not converted.
template <class Value>
QVariant decodeValueOf(FieldType type, const Value &value, const QString &what,
                       LocalDateTimes *dates)
{
    if (value.isNull() || value.isUndefined())
        return QVariant();
    switch (type) {
    case FieldType::SmallInt:
        // Small integers are also delivered as int, the type inDeliveredForm looks for.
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
        // The caller's converter is used when there is one. Both routes report bad text through an
        // invalid date, checked once below.
        const QDateTime dt =
            dates ? dates->fromText(value.toString()) : dateTimeFromText(value.toString());
        if (!dt.isValid())
            invalidValue(type, what);
        return dt;
    }
    case FieldType::Blob: {
        if (!value.isString())
            invalidValue(type, what);
        // Without the abort option Qt skips illegal characters and returns wrong bytes with no
        // error. Characters outside Latin-1 become «?», which is not in the base64 alphabet and so
        // is refused too.
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            invalidValue(type, what);
        return *decoded;
    }
    // With no declared type the JSON decides: 5 comes back as an int, a text as a QString.
    case FieldType::Unknown:
        return decodeVariant(QJsonValue(value));
    }
    return QVariant();
}

} // namespace

QString fieldTypeName(FieldType type)
{
    return nameOf(kTypeNames, type);
}
FieldType fieldTypeFromName(const QString &name)
{
    // An unlisted name is an error and does not become Unknown; that type has its own text,
    // "unknown".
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

// Goes by the type stored in the QVariant and not by its content, so a 64-bit integer or a bool
// counts as Integer whatever it holds. Types outside the list, and an invalid QVariant, give
// Unknown.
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

// Nulls are settled first, so the conversions below see real values. The QVariant need not hold
// the exact type: for an Integer field the text "12" is sent as 12, while "abc" is refused.
QJsonValue encodeValue(FieldType type, const QVariant &value, const QString &what)
{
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
        // JSON has no way to write infinity or NaN, so they are refused here.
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
    // Keeps dates and bytes recognisable by their tags, since the receiver has no field type to go
    // by.
    case FieldType::Unknown:
        return encodeVariant(value);
    }
    return QJsonValue(QJsonValue::Null);
}

QVariant decodeValue(FieldType type, const QJsonValue &value, const QString &what)
{
    return decodeValueOf(type, value, what, nullptr);
}

namespace detail {

QVariant decodeValueWith(FieldType type, const QJsonValue &value, const QString &what,
                         LocalDateTimes *dates)
{
    return decodeValueOf(type, value, what, dates);
}

// Lets a value be read where it lies in its array or object, without making a QJsonValue first.
QVariant decodeValueWith(FieldType type, QJsonValueConstRef value, const QString &what,
                         LocalDateTimes *dates)
{
    return decodeValueOf(type, value, what, dates);
}

} // namespace detail

// Read in place: a packet holds many values.
bool inDeliveredForm(FieldType type, const QVariant &value)
{
    // An invalid QVariant is what decoding gives for a null, under any type.
    if (!value.isValid())
        return true;
    // The pointer may be cast only after typeId has confirmed the type, so each case tests that
    // first.
    const void *data = value.constData();
    switch (type) {
    case FieldType::SmallInt: {
        if (value.typeId() != QMetaType::Int)
            return false;
        const int n = *static_cast<const int *>(data);
        // The type alone is not enough for SmallInt: 40000 held in an int answers false. Integer
        // needs no such test because an int has exactly its range.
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
        // The same instant held in UTC answers false: the form counts, not just the moment.
        if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
            return false;
        // Days compare as numbers; a year is worked out from one.
        const QDate date = dt.date();
        return date >= QDate(1, 1, 1) && date <= QDate(9999, 12, 31);
    }
    case FieldType::Blob:
        return value.typeId() == QMetaType::QByteArray;
    // A valid value without a declared type has no single form to compare with, so the answer is
    // false.
    case FieldType::Unknown:
        break;
    }
    return false;
}

// Chooses the JSON from the stored type and calls itself for lists and maps. One item that cannot
// be sent throws and abandons the whole value.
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
    // The upper half of the unsigned 64-bit range does not fit a qint64, so these go as doubles,
    // exact for whole numbers up to 2^53.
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
        // decodeVariant knows a date by this one-key object; a plain string would come back as
        // text.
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

// The inverse of encodeVariant in content, though not always in type: a double 2.0 comes back as
// the int 2, and a QDate as a QDateTime.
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
        // Below 2^53 a double holds every whole number exactly. So 5 becomes an int, 3000000000 a
        // qlonglong, and 2.5 or anything from 2^53 up stays a double.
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
        // The tag counts only when it is the sole key. An object with "$datetime" and a second key
        // is read as an ordinary map.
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
