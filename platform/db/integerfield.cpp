/*
 * Accepts whole numbers that fit in 32 bits and prints them as decimal digits, leaving the parsing
 * to wholeNumber.
 */
#include "platform/db/integerfield.h"

#include <limits>

namespace platform::db {

IntegerField::IntegerField(DataSet *dataSet) : Field(dataSet, FieldType::Integer) {}

QVariant IntegerField::convertValue(const QVariant &value) const
{
    const QVariant whole = wholeNumber(value);
    if (whole.isNull())
        return {};
    const qint64 n = whole.toLongLong();
    // wholeNumber works in 64 bits, so 2147483648 gets this far and is refused here.
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw invalid(value, QStringLiteral("un valor entero válido"));
    return int(n);
}

QString IntegerField::formatValue(const QVariant &value, bool) const
{
    return QString::number(value.toInt());
}

} // namespace platform::db
