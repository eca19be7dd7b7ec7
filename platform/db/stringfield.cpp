/*
 * Turns assigned values into column text: convert, cut to size, then clean up fixed-width text and
 * map empty text to null. The fixed-char flag is held as the field's data type, not as separate
 * state.
 */
#include "platform/db/stringfield.h"

#include "platform/db/valuetext.h"

namespace platform::db {

StringField::StringField(DataSet *dataSet) : Field(dataSet, FieldType::String) {}

void StringField::setFixedChar(bool fixedChar)
{
    setDataType(fixedChar ? FieldType::FixedChar : FieldType::String);
}

QVariant StringField::convertValue(const QVariant &value) const
{
    QString text;
    // Dates and floating-point values go through valuetext so that their text follows the
    // process's format settings, which QVariant's own conversion does not.
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        text = valuetext::dateTime(value.toDateTime());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        text = valuetext::number(value.toDouble());
        break;
    case QMetaType::QByteArray:
        text = QString::fromUtf8(value.toByteArray());
        break;
    default:
        if (!value.canConvert<QString>())
            throw invalid(value, QStringLiteral("un texto válido"));
        text = value.toString();
        break;
    }
    // A size of 0 means no limit. The cut comes before blanks are dropped: with size 4, "ab  cd"
    // becomes "ab  " and then, if fixed-char, "ab".
    if (size() > 0 && text.size() > size())
        text.truncate(size());
    if (fixedChar()) {
        for (QChar &c : text) {
            if (c.unicode() > 0xFF)
                c = u'?';
        }
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        text.truncate(end);
    }
    // Applies to plain strings too, so assigning "" stores null.
    if (text.isEmpty())
        return {};
    return text;
}

QString StringField::formatValue(const QVariant &value, bool) const
{
    return value.toString();
}

} // namespace platform::db
