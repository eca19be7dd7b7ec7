/*
 * Declares the whole-number field, whose two overrides convert an assigned value for storage and
 * turn a stored value into text.
 */
#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"

namespace platform::db {

// A 32-bit signed integer column.
class VANDRA_EXPORT IntegerField final : public Field
{
    Q_OBJECT

public:
    explicit IntegerField(DataSet *dataSet);

protected:
    QVariant convertValue(const QVariant &value) const override;
    QString formatValue(const QVariant &value, bool display) const override;
};

} // namespace platform::db
