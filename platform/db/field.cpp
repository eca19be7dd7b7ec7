/*
 * Holds the behaviour shared by the column types: it routes reads and writes through the owning
 * dataset, turns empty input into null, and reads a value back as text, integer, float or date.
 * Writes go to the dataset's writeField and reads come from its readField, except while a value is
 * being validated. Subclasses supply convertValue and formatValue, which are reached through
 * convert and formatText, so they need not handle null. Refusals are built by invalid.
 */
#include "platform/db/field.h"

#include "platform/core/convert.h"
#include "platform/core/nullvalue.h"
#include "platform/db/dataset.h"
#include "platform/db/valuetext.h"

#include <cmath>
#include <limits>

namespace platform::db {

using platform::core::EConvertError;
using platform::core::Exception;

namespace {

// How a value reads in a message: the text as the user gave it.
QString quoted(const QVariant &value)
{
    // Dates and doubles go through valuetext, so a message shows them in the same form as the
    // field's own text.
    if (value.typeId() == QMetaType::QDateTime)
        return valuetext::dateTime(value.toDateTime());
    if (value.typeId() == QMetaType::Double)
        return valuetext::number(value.toDouble());
    return value.toString();
}

} // namespace

Field::Field(DataSet *dataSet, FieldType type) : QObject(dataSet), m_dataSet(dataSet), m_type(type)
{
    // The other methods use m_dataSet without checking it, so a null dataset is refused here.
    if (!dataSet)
        throw core::Exception(QStringLiteral("Un campo debe pertenecer a un conjunto de datos"));
    // The subclass part is not constructed yet at this point, so addField must not call the
    // field's virtual methods such as convertValue.
    dataSet->addField(this);
}

Field::~Field()
{
    // Once the dataset has marked itself as being destroyed, the field no longer calls back into
    // it to be removed.
    if (!m_dataSet->m_destroying)
        m_dataSet->removeField(this);
}

void Field::setFieldName(const QString &name)
{
    // Setting the current name again is accepted even while the dataset is open; just a real
    // change raises.
    if (m_dataSet->isActive() && name != m_fieldName)
        throw core::Exception(m_dataSet->message(
            QStringLiteral(
                "No se puede cambiar el nombre del campo '%1' mientras '%2' está abierto")
                .arg(displayLabel())));
    m_fieldName = name;
}

void Field::setFieldKind(FieldKind kind)
{
    if (m_dataSet->isActive() && kind != m_kind)
        throw core::Exception(m_dataSet->message(
            QStringLiteral("No se puede cambiar la clase del campo '%1' mientras '%2' está abierto")
                .arg(displayLabel())));
    m_kind = kind;
}

QString Field::displayLabel() const
{
    return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel;
}

void Field::setSize(int size)
{
    // A negative size becomes 0, which means no limit.
    m_size = std::max(0, size);
}

DataSet *Field::lookupDataSet() const
{
    // The QPointer turns null when the lookup dataset is destroyed, so callers can get nullptr
    // after having set one.
    return m_lookupDataSet;
}

void Field::setLookupDataSet(DataSet *dataSet)
{
    m_lookupDataSet = dataSet;
}

int Field::index() const
{
    return int(m_dataSet->fields().indexOf(const_cast<Field *>(this)));
}

bool Field::canModify() const
{
    // The edit state is not tested here: a field in a dataset that is merely browsing still counts
    // as modifiable.
    return !m_readOnly && m_kind == FieldKind::Data && m_dataSet->isActive() &&
           m_dataSet->state() != DataSetState::Calc;
}

QVariant Field::value() const
{
    // During validation this returns the candidate value, so OnValidate sees it before the row
    // holds it.
    if (m_pending)
        return *m_pending;
    return m_dataSet->readField(this);
}

void Field::setValue(const QVariant &value)
{
    m_dataSet->writeField(this, value);
}

void Field::setText(const QString &text)
{
    m_dataSet->writeField(this, QVariant(text));
}

QVariant Field::convert(const QVariant &value) const
{
    // Null, empty text and empty byte arrays all end as null here. Text made of blanks alone still
    // reaches convertValue, which has to trim it itself.
    if (core::isNullValue(value))
        return {};
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return {};
    if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isEmpty())
        return {};
    return convertValue(value);
}

QString Field::asString() const
{
    return formatText(value(), false);
}

qint32 Field::asInteger() const
{
    const QVariant v = value();
    if (core::isNullValue(v))
        return 0;
    if (v.typeId() == QMetaType::Double) {
        // Halves round away from zero (2.5 gives 3, -2.5 gives -3). The range test uses the
        // rounded value: 2147483647.4 passes, 2147483647.5 raises.
        const double rounded = std::round(v.toDouble());
        if (rounded < std::numeric_limits<qint32>::min() ||
            rounded > std::numeric_limits<qint32>::max())
            throw invalid(v, QStringLiteral("un valor entero válido"));
        return qint32(rounded);
    }
    const QVariant whole = wholeNumber(v);
    // wholeNumber gives null for blank text, which reads as 0 just like a null value.
    if (whole.isNull())
        return 0;
    const qint64 n = whole.toLongLong();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw invalid(v, QStringLiteral("un valor entero válido"));
    return qint32(n);
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (core::isNullValue(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString: {
        const QString text = platform::core::trimText(v.toString());
        if (text.isEmpty())
            return 0;
        if (const auto number = valuetext::parseNumber(text))
            return *number;
        break;
    }
    // Other types, such as bool or a byte array, are refused rather than coerced.
    default:
        break;
    }
    throw invalid(v, QStringLiteral("un valor numérico válido"));
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (core::isNullValue(v))
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    // Blank text reads as an invalid date-time without an error, while text that does not parse
    // falls through to the throw.
    if (v.typeId() == QMetaType::QString) {
        const QString text = platform::core::trimText(v.toString());
        if (text.isEmpty())
            return {};
        if (const auto date = valuetext::parseDateTime(text))
            return *date;
    }
    throw invalid(v, QStringLiteral("una fecha válida"));
}

core::EConvertError Field::invalid(const QVariant &value, const QString &what) const
{
    // The three-argument form of arg substitutes in one pass, so a "%2" typed by the user inside
    // the value is left as it is.
    return core::EConvertError(QStringLiteral("'%1' no es %2 para el campo '%3'")
                                   .arg(quoted(value), what, displayLabel()));
}

QVariant Field::wholeNumber(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above the qint64 maximum would turn negative when converted, so they go
        // to the throw below.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return value.toLongLong();
        break;
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Accepts finite doubles without a fraction: 3.0 gives 3, 3.5 raises. The bound stays
        // below 2^53, where a double still represents each whole number exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        break;
    }
    case QMetaType::QString: {
        const QString text = platform::core::trimText(value.toString());
        if (text.isEmpty())
            return {};
        // The conversion error is swallowed so that the throw at the end can report the original
        // value with the field's label.
        try {
            return qint64(platform::core::toInt32(text));
        } catch (const core::EConvertError &) {
        }
        break;
    }
    default:
        break;
    }
    throw invalid(value, QStringLiteral("un valor entero válido"));
}

QString Field::formatText(const QVariant &value, bool display) const
{
    if (core::isNullValue(value))
        return {};
    return formatValue(value, display);
}

} // namespace platform::db
