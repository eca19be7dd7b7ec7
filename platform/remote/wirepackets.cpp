// Packets of the wire format in JSON: field definitions, rows and whole
// packets, and the hand-over of a packet inside the process (deliverPacket).
#include "platform/remote/wire_p.h"

#include <cmath>

namespace platform::remote::wire {

using detail::malformed;

// Turns field definitions, rows and packets into JSON values and back, one layer on top of the
// other: a packet is its definitions plus rows, and each row is read or written by the type of the
// field at the same position. The definitions must therefore be decoded before the rows. Encoded
// definitions are kept in a small per-thread cache, which encodePacketText also uses.
// deliverPacket runs values through the same encoding and decoding, so a packet that stays in the
// process ends up with the values a JSON round trip would give.
QJsonObject encodeFieldDef(const FieldDef &field)
{
    return QJsonObject{{QStringLiteral("name"), field.name},
                       {QStringLiteral("type"), fieldTypeName(field.type)},
                       {QStringLiteral("size"), field.size},
                       {QStringLiteral("required"), field.required}};
}

// An absent size keeps the default of FieldDef, and a `required` that is absent or not a boolean
// reads as false; a missing name is refused.
FieldDef decodeFieldDef(const QJsonValue &value)
{
    const QJsonObject object = detail::reader().object(value, QStringLiteral("campo"));
    FieldDef field;
    field.name = detail::reader().text(object, QStringLiteral("name"));
    if (field.name.isEmpty())
        malformed(QStringLiteral("un campo sin nombre"));
    field.type = fieldTypeFromName(detail::reader().text(object, QStringLiteral("type")));
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (!size.isUndefined()) {
        // 20 equals its truncation and passes; 2.5 truncates to 2 and is refused, as is -1. An
        // explicit null is not undefined, so it gets here and is refused too.
        if (!size.isDouble() || size.toDouble() < 0 ||
            size.toDouble() != std::trunc(size.toDouble()))
            malformed(QStringLiteral("el tamaño del campo «%1» no es un entero").arg(field.name));
        field.size = size.toInt();
    }
    field.required = object.value(QStringLiteral("required")).toBool(false);
    return field;
}

namespace {

bool sameFields(const QList<FieldDef> &a, const QList<FieldDef> &b)
{
    if (a.size() != b.size())
        return false;
    // Lists that share their storage are equal without looking at the elements. A cache entry
    // holds its own reference to the list, so that storage cannot be freed and reused for other
    // definitions while the entry lives.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const FieldDef &x = a.at(i), &y = b.at(i);
        if (x.type != y.type || x.size != y.size || x.required != y.required || x.name != y.name)
            return false;
    }
    return true;
}

} // namespace

namespace detail {

// One cache per thread, so look-ups need no lock.
EncodedFieldDefs &EncodedFieldDefs::local()
{
    thread_local EncodedFieldDefs defs;
    return defs;
}

// The reference points into the cache: a later miss on the same thread may refill that slot, so
// use it before asking for other definitions.
EncodedFieldDefs::Entry &EncodedFieldDefs::of(const QList<FieldDef> &fields)
{
    for (Entry &entry : m_entries) {
        if (entry.used && sameFields(entry.fields, fields)) {
            // Sharing the caller's list makes its next look-up one comparison.
            entry.fields = fields;
            return entry;
        }
    }
    QJsonArray array;
    for (const FieldDef &field : fields)
        array.append(encodeFieldDef(field));
    // Slots are refilled in turn, whether or not they were hit lately.
    Entry &entry = m_entries[m_next];
    m_next = (m_next + 1) % kSize;
    // The empty text makes encodePacketText write it again; the old one belonged to the
    // definitions just replaced.
    entry = {fields, array, QByteArray(), true};
    return entry;
}

namespace {

QVariantList decodeRowArray(const QList<FieldDef> &fields, const QJsonArray &array,
                            LocalDateTimes *dates)
{
    // The loop below advances `field` in step with the array and has no bound of its own, so the
    // sizes must match first.
    if (array.size() != fields.size())
        wrongRowSize(array.size(), fields.size());
    QVariantList row;
    row.reserve(fields.size());
    const FieldDef *field = fields.constData();
    for (auto it = array.constBegin(); it != array.constEnd(); ++it, ++field)
        row.append(decodeValueWith(field->type, *it, field->name, dates));
    return row;
}

} // namespace

QVariantList decodeRowWith(const QList<FieldDef> &fields, QJsonValueConstRef value,
                           LocalDateTimes *dates)
{
    if (!value.isArray())
        reader().array(QJsonValue(value), QStringLiteral("fila"));
    return decodeRowArray(fields, value.toArray(), dates);
}

} // namespace detail

QJsonArray encodeFieldDefs(const QList<FieldDef> &fields)
{
    // The array returned is implicitly shared, so refilling the slot later does not change it.
    return detail::EncodedFieldDefs::local().of(fields).array;
}

QList<FieldDef> decodeFieldDefs(const QJsonValue &value)
{
    QList<FieldDef> fields;
    const QJsonArray array = detail::reader().array(value, QStringLiteral("fields"));
    fields.reserve(array.size());
    for (const QJsonValue &item : array)
        fields.append(decodeFieldDef(item));
    return fields;
}

QJsonArray encodeRow(const QList<FieldDef> &fields, const QVariantList &row)
{
    // Checked first because the loop indexes `row` by the count of fields.
    if (row.size() != fields.size())
        detail::wrongRowSize(row.size(), fields.size());
    QJsonArray array;
    for (qsizetype i = 0; i < fields.size(); ++i)
        array.append(encodeValue(fields[i].type, row[i], fields[i].name));
    return array;
}

QVariantList decodeRow(const QList<FieldDef> &fields, const QJsonValue &value)
{
    return detail::decodeRowArray(fields, detail::reader().array(value, QStringLiteral("fila")),
                                  nullptr);
}

QJsonObject encodePacket(const DataPacket &packet)
{
    QJsonArray rows;
    for (const QVariantList &row : packet.rows)
        rows.append(encodeRow(packet.fields, row));
    return QJsonObject{{QStringLiteral("fields"), encodeFieldDefs(packet.fields)},
                       {QStringLiteral("rows"), rows}};
}

DataPacket decodePacket(const QJsonValue &value)
{
    const QJsonObject object = detail::reader().object(value, QStringLiteral("packet"));
    DataPacket packet;
    packet.fields = decodeFieldDefs(object.value(QStringLiteral("fields")));
    const QJsonArray rows =
        detail::reader().array(object.value(QStringLiteral("rows")), QStringLiteral("rows"));
    packet.rows.reserve(rows.size());
    // One for the whole packet, so that all its rows share it; decodeRow passes none.
    LocalDateTimes dates;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        packet.rows.append(detail::decodeRowWith(packet.fields, *it, &dates));
    return packet;
}

DataPacket deliverPacket(DataPacket packet)
{
    // Delivering twice costs nothing the second time.
    if (packet.delivered)
        return packet;
    const QList<FieldDef> &fields = packet.fields;
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        // Read through const so that looking at a row does not detach the shared lists.
        const QVariantList &row = std::as_const(packet.rows).at(r);
        if (row.size() != fields.size())
            detail::wrongRowSize(row.size(), fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const FieldDef &field = fields.at(i);
            if (inDeliveredForm(field.type, row.at(i)))
                continue;
            // Only here, for a value that has to change, does the non-const access detach the rows
            // from other copies of the packet.
            QVariant &value = packet.rows[r][i];
            value = decodeValue(field.type, encodeValue(field.type, value, field.name), field.name);
        }
    }
    // Set only after the last row, so a refusal midway never yields a packet marked delivered.
    packet.delivered = true;
    return packet;
}

} // namespace platform::remote::wire
