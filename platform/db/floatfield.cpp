/*
 * Turns assigned values into finite doubles and doubles back into text. Conversion either returns
 * early or falls through to one shared throw, so each refused text or number raises the same
 * error.
 */
#include "platform/db/floatfield.h"

#include "platform/core/convert.h"
#include "platform/db/valuetext.h"

#include <cmath>

namespace platform::db {

FloatField::FloatField(DataSet *dataSet) : Field(dataSet, FieldType::Float) {}

QVariant FloatField::convertValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = platform::core::trimText(value.toString());
        if (text.isEmpty())
            return {};
        // A currency field takes an amount typed as it is shown.
        if (const auto number =
                m_currency ? valuetext::parseCurrency(text) : valuetext::parseNumber(text))
            return *number;
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinity break out to the throw and are never stored.
        if (std::isfinite(value.toDouble()))
            return value.toDouble();
        break;
    default:
        return wholeNumber(value).toDouble();
    }
    throw invalid(value, QStringLiteral("un valor numérico válido"));
}

QString FloatField::formatValue(const QVariant &value, bool display) const
{
    if (display && m_currency)
        return valuetext::currency(value.toDouble());
    return valuetext::number(value.toDouble());
}

} // namespace platform::db
