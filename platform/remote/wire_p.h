#pragma once

// What the units of the wire format (wire*.cpp) share; not part of the
// folder's interface.

#include "platform/remote/jsonreader_p.h"
#include "platform/remote/wire.h"

#include <QJsonArray>
#include <QJsonValue>

#include <array>

namespace platform::remote::wire::detail {

// Every refusal of a malformed packet, change or parameter reads
// "Datos mal formados: <detail>.".
const JsonReader &reader();
[[noreturn]] void malformed(const QString &detail);
[[noreturn]] void wrongRowSize(qsizetype values, qsizetype fields);

// "un entero de 16 bits", "un texto", ...: what a value of `type` must be.
QString expected(FieldType type);
// RemoteError(Invalid): the value of `what` is not of `type`.
[[noreturn]] void invalidValue(FieldType type, const QString &what);
// RemoteError(Invalid): `value` of `what` lies outside `type`'s range.
[[noreturn]] void outOfRange(FieldType type, double value, const QString &what);

// decodeValue, its date-times read through `dates` when given; the second
// reads an element of an array in place, without a copy of the value.
QVariant decodeValueWith(FieldType type, const QJsonValue &value, const QString &what,
                         LocalDateTimes *dates);
QVariant decodeValueWith(FieldType type, QJsonValueConstRef value, const QString &what,
                         LocalDateTimes *dates);
// decodeRow for an element of the rows' array, read in place.
QVariantList decodeRowWith(const QList<FieldDef> &fields, QJsonValueConstRef value,
                           LocalDateTimes *dates);

// The last few definition lists a thread encoded, with their encoding: the
// answers of a provider carry the same definitions again and again, and
// building their objects costs more than all the rest of a small answer.
class EncodedFieldDefs final
{
public:
    struct Entry
    {
        QList<FieldDef> fields;
        QJsonArray array;
        QByteArray text; // the array as compact JSON, once asked for
        bool used = false;
    };

    // This thread's.
    static EncodedFieldDefs &local();
    Entry &of(const QList<FieldDef> &fields);

private:
    static constexpr size_t kSize = 16;
    std::array<Entry, kSize> m_entries;
    size_t m_next = 0;
};

} // namespace platform::remote::wire::detail
