#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"
#include "platform/remote/packet.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform::db {

using ParamDirection = platform::remote::ParamDirection;

// One named parameter of a dataset's statement. A typed assignment
// (setAsSmallInt, setAsInteger, ...) also sets the parameter's type, so a
// parameter declared without type travels with the type it was given.
class VANDRA_EXPORT Param final
{
public:
    Param(const QString &name, FieldType type = FieldType::Unknown,
          ParamDirection direction = ParamDirection::Input);

    QString name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    void setDataType(FieldType type) { m_type = type; }
    ParamDirection direction() const { return m_direction; }
    void setDirection(ParamDirection direction) { m_direction = direction; }

    // Null (an invalid QVariant) when the parameter has no value.
    QVariant value() const { return m_value; }
    // Keeps the declared type; an untyped parameter takes the value's type.
    void setValue(const QVariant &value);
    bool isNull() const { return m_value.isNull(); }
    void clear() { m_value = QVariant(); }

    void setAsSmallInt(qint16 value);
    void setAsInteger(qint32 value);
    void setAsFloat(double value);
    void setAsString(const QString &value);
    void setAsDateTime(const QDateTime &value);

    // 0 / an invalid date-time when null or not convertible.
    qint32 asInteger() const;
    QDateTime asDateTime() const;
    QString asString() const { return text(); }

    // The value as text: empty without a value; a date in the process's
    // short date format, followed by a blank and the long time when its
    // time is not midnight; numbers in general format with the process's
    // decimal separator.
    QString text() const;

    platform::remote::Param toRemote() const;

private:
    QString m_name;
    FieldType m_type;
    ParamDirection m_direction;
    QVariant m_value;
};

} // namespace platform::db
