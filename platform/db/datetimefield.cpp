/*
 * Converts assigned values to QDateTime and back to text for a date-and-time column, with
 * valuetext doing the parsing and formatting.
 */
#include "platform/db/datetimefield.h"

#include "platform/core/convert.h"
#include "platform/db/valuetext.h"

namespace platform::db {

DateTimeField::DateTimeField(DataSet *dataSet) : Field(dataSet, FieldType::DateTime) {}

QVariant DateTimeField::convertValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            return value.toDateTime();
        // An invalid date counts as no value, so it yields null instead of an error.
        return {};
    case QMetaType::QDate:
        // A bare date is stored as midnight of that day, a time the text form leaves out.
        if (value.toDate().isValid())
            return QDateTime(value.toDate(), QTime(0, 0));
        return {};
    case QMetaType::QString: {
        const QString text = platform::core::trimText(value.toString());
        if (text.isEmpty())
            return {};
        if (const auto date = valuetext::parseDateTime(text))
            return *date;
        break;
    }
    default:
        break;
    }
    throw invalid(value, QStringLiteral("una fecha válida"));
}

QString DateTimeField::formatValue(const QVariant &value, bool) const
{
    return valuetext::dateTime(value.toDateTime());
}

} // namespace platform::db
