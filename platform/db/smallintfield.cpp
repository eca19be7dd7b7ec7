/*
 * Converts values to whole numbers within the 16-bit range and formats them as plain digits.
 */
#include "platform/db/smallintfield.h"

#include <limits>

namespace platform::db {

SmallIntField::SmallIntField(DataSet *dataSet) : Field(dataSet, FieldType::SmallInt) {}

QVariant SmallIntField::convertValue(const QVariant &value) const
{
    const QVariant whole = wholeNumber(value);
    // No value to check: null stays null and skips the range test.
    if (whole.isNull())
        return {};
    // Compared in 64 bits so that 40000 is refused instead of wrapping to a negative number.
    const qint64 n = whole.toLongLong();
    if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
        throw platform::core::EConvertError(
            QStringLiteral("'%1' no es un valor válido para el campo '%2': debe estar entre "
                           "-32768 y 32767")
                .arg(n)
                .arg(displayLabel()));
    // Kept as an int, the same type setAsSmallInt passes in.
    return int(n);
}

QString SmallIntField::formatValue(const QVariant &value, bool) const
{
    return QString::number(value.toInt());
}

} // namespace platform::db
