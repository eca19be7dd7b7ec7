#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"

namespace platform::db {

// A date-and-time column (local time). Its text is the short date of
// platform::core::formatSettings(), followed by a blank and the long time
// when the time is not midnight; text in that form, with or without the
// time, with or without seconds, is accepted back.
class VANDRA_EXPORT DateTimeField final : public Field
{
    Q_OBJECT

public:
    explicit DateTimeField(DataSet *dataSet);

protected:
    QVariant convertValue(const QVariant &value) const override;
    QString formatValue(const QVariant &value, bool display) const override;
};

} // namespace platform::db
