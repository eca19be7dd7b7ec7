// Packets written as JSON text straight from their values, byte for byte as
// Qt's JSON writer writes the objects of encodePacket.
#include "platform/remote/wire_p.h"

#include "platform/core/nullvalue.h"

#include <QJsonDocument>
#include <QLocale>
#include <QMetaType>

#include <cmath>

namespace platform::remote::wire {

namespace {

// What QJsonDocument writes for `value` alone (compact).
void appendJsonText(QByteArray &out, const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(text.constData() + 1, text.size() - 2); // without its brackets
}

void appendDigits(QByteArray &out, int value, int width)
{
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

// A text as the JSON writer quotes it, when it needs nothing but UTF-8: no
// quote, backslash, control character or surrogate. False otherwise, with
// nothing written.
bool appendPlainString(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u))
            return false;
    }
    out.append('"');
    out.append(text.toUtf8());
    out.append('"');
    return true;
}

// One value as encodeValue gives it, written as the JSON writer writes that
// value: the values of a fetch in their delivered form are written straight
// into the text (no JSON value, no array per row, no formatting call per
// date-time); anything else takes encodeValue and the writer, so the bytes
// and the refusals are the same.
void appendValueText(QByteArray &out, FieldType type, const QVariant &value, const QString &what)
{
    if (core::isNullValue(value)) {
        out.append("null");
        return;
    }
    const void *data = value.constData();
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        if (value.typeId() == QMetaType::Int) {
            out.append(QByteArray::number(*static_cast<const int *>(data)));
            return;
        }
        break;
    case FieldType::Float:
        if (value.typeId() == QMetaType::Double) {
            // A JSON value keeps a whole number that a double holds exactly
            // as an integer, and the writer writes it so; other numbers in
            // their shortest form. Negative zero and whole numbers beyond
            // 2^53 are left to the writer.
            const double d = *static_cast<const double *>(data);
            constexpr double kExact = 9007199254740992.0; // 2^53
            if (std::isfinite(d) && std::trunc(d) != d) {
                out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
                return;
            }
            if (std::abs(d) < kExact && !(d == 0 && std::signbit(d))) {
                out.append(QByteArray::number(qint64(d)));
                return;
            }
        }
        break;
    case FieldType::String:
    case FieldType::FixedChar:
        if (value.typeId() == QMetaType::QString &&
            appendPlainString(out, *static_cast<const QString *>(data)))
            return;
        break;
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime &dt = *static_cast<const QDateTime *>(data);
            if (dt.isValid() && dt.timeSpec() == Qt::LocalTime) {
                const QDate d = dt.date();
                const QTime t = dt.time();
                if (d.year() >= 1 && d.year() <= 9999) {
                    // dateTimeText's "yyyy-MM-ddTHH:mm:ss.zzz"
                    out.append('"');
                    appendDigits(out, d.year(), 4);
                    out.append('-');
                    appendDigits(out, d.month(), 2);
                    out.append('-');
                    appendDigits(out, d.day(), 2);
                    out.append('T');
                    appendDigits(out, t.hour(), 2);
                    out.append(':');
                    appendDigits(out, t.minute(), 2);
                    out.append(':');
                    appendDigits(out, t.second(), 2);
                    out.append('.');
                    appendDigits(out, t.msec(), 3);
                    out.append('"');
                    return;
                }
            }
        }
        break;
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray) {
            out.append('"');
            out.append(static_cast<const QByteArray *>(data)->toBase64());
            out.append('"');
            return;
        }
        break;
    case FieldType::Unknown:
        break;
    }
    appendJsonText(out, encodeValue(type, value, what));
}

} // namespace

QByteArray encodePacketText(const DataPacket &packet)
{
    detail::EncodedFieldDefs::Entry &fields = detail::EncodedFieldDefs::local().of(packet.fields);
    if (fields.text.isEmpty())
        fields.text = QJsonDocument(fields.array).toJson(QJsonDocument::Compact);
    // The members in the order QJsonObject keeps them: by name. The rows are
    // written as a stream, value by value.
    QByteArray text;
    text.reserve(fields.text.size() + 32 + packet.rows.size() * (packet.fields.size() * 12 + 3));
    text.append("{\"fields\":");
    text.append(fields.text);
    text.append(",\"rows\":[");
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        const QVariantList &row = packet.rows.at(r);
        if (row.size() != packet.fields.size())
            detail::wrongRowSize(row.size(), packet.fields.size());
        if (r > 0)
            text.append(',');
        text.append('[');
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text.append(',');
            const FieldDef &field = packet.fields.at(i);
            appendValueText(text, field.type, row.at(i), field.name);
        }
        text.append(']');
    }
    text.append("]}");
    return text;
}

} // namespace platform::remote::wire
