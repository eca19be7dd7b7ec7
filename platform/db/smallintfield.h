#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"

namespace platform::db {

// A 16-bit signed integer column. Text outside -32768..32767 is refused.
class VANDRA_EXPORT SmallIntField final : public Field
{
    Q_OBJECT

public:
    explicit SmallIntField(DataSet *dataSet);

    qint16 asSmallInt() const { return qint16(asInteger()); }
    void setAsSmallInt(qint16 value) { setValue(int(value)); }

protected:
    QVariant convertValue(const QVariant &value) const override;
    QString formatValue(const QVariant &value, bool display) const override;
};

} // namespace platform::db
