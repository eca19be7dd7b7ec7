/*
 * Stores a statement parameter's value with its type, reads it back leniently, and prepares it for
 * the data packet. Typed setters overwrite the type, while setValue fills it in only when it is
 * still unknown. Text that cannot be converted reads as 0 or an invalid date-time, where a field
 * would raise an error.
 */
#include "platform/db/param.h"

#include "platform/core/convert.h"
#include "platform/core/nullvalue.h"
#include "platform/db/valuetext.h"

#include <cmath>

namespace platform::db {

namespace {

// An invalid variant maps to Unknown, so assigning null leaves an untyped parameter open to take
// its type from the next value.
FieldType typeOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::SmallInt;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QString:
        return FieldType::String;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

} // namespace

Param::Param(const QString &name, FieldType type, ParamDirection direction)
    : m_name(name), m_type(type), m_direction(direction)
{
}

void Param::setValue(const QVariant &value)
{
    // Null variants are normalised to an invalid one before the type is derived.
    m_value = value.isNull() ? QVariant() : value;
    if (m_type == FieldType::Unknown)
        m_type = typeOf(m_value);
}

void Param::setAsSmallInt(qint16 value)
{
    m_type = FieldType::SmallInt;
    // Stored as int rather than short, the form the packet uses for integers; m_type alone keeps
    // the narrower type.
    m_value = int(value);
}

void Param::setAsInteger(qint32 value)
{
    m_type = FieldType::Integer;
    m_value = int(value);
}

void Param::setAsFloat(double value)
{
    m_type = FieldType::Float;
    m_value = value;
}

void Param::setAsString(const QString &value)
{
    m_type = FieldType::String;
    m_value = value;
}

void Param::setAsDateTime(const QDateTime &value)
{
    m_type = FieldType::DateTime;
    // An invalid date-time becomes null, but the parameter is still typed as DateTime.
    m_value = value.isValid() ? QVariant(value) : QVariant();
}

qint32 Param::asInteger() const
{
    // Rounds halves away from zero, so 2.5 gives 3.
    if (m_value.typeId() == QMetaType::Double)
        return qint32(std::round(m_value.toDouble()));
    if (m_value.typeId() == QMetaType::QString) {
        try {
            return platform::core::toInt32(platform::core::trimText(m_value.toString()));
        } catch (const platform::core::EConvertError &) {
            return 0;
        }
    }
    return m_value.toInt();
}

QDateTime Param::asDateTime() const
{
    if (m_value.typeId() == QMetaType::QDateTime)
        return m_value.toDateTime();
    // A QDate can be held because setValue stores it unchanged; it reads as midnight of that day.
    if (m_value.typeId() == QMetaType::QDate)
        return QDateTime(m_value.toDate(), QTime(0, 0));
    if (m_value.typeId() == QMetaType::QString)
        return valuetext::parseDateTime(m_value.toString()).value_or(QDateTime());
    return {};
}

QString Param::text() const
{
    if (core::isNullValue(m_value))
        return {};
    switch (m_value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return valuetext::dateTime(asDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
        return valuetext::number(m_value.toDouble());
    case QMetaType::QByteArray:
        // Bytes are read as UTF-8 text.
        return QString::fromUtf8(m_value.toByteArray());
    default:
        return m_value.toString();
    }
}

platform::remote::Param Param::toRemote() const
{
    // The conversion works on a copy, so the parameter keeps the value as it was assigned.
    QVariant value = m_value;
    // The packet's value types: int for every integer, QDateTime for dates.
    switch (value.typeId()) {
    case QMetaType::QDate:
        value = QDateTime(value.toDate(), QTime(0, 0));
        break;
    case QMetaType::Short:
    case QMetaType::UShort:
        value = value.toInt();
        break;
    default:
        break;
    }
    // The type sent is the stored one, not one derived again from the value, so a null value still
    // travels with its declared type.
    return {m_name, m_type, m_direction, value};
}

} // namespace platform::db
