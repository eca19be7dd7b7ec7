// Parameters and row changes of the wire format, and the hand-over of a
// change inside the process (deliverChange).
#include "platform/remote/wire_p.h"

namespace platform::remote::wire {

using detail::malformed;

// The type is settled before the object is built, so the "type" written and the form of "value"
// agree. An Unknown parameter holding the int 5 goes out as "integer" with the number 5; one
// holding null stays "unknown".
QJsonObject encodeParam(const Param &param)
{
    FieldType type = param.type;
    if (type == FieldType::Unknown && !param.value.isNull())
        type = fieldTypeOf(param.value);
    return QJsonObject{{QStringLiteral("name"), param.name},
                       {QStringLiteral("type"), fieldTypeName(type)},
                       {QStringLiteral("direction"), directionName(param.direction)},
                       {QStringLiteral("value"), encodeValue(type, param.value, param.name)}};
}

// The name is read and checked first because decodeValue needs it to say which parameter was
// refused. The type must also be known before the value, which is decoded against it.
Param decodeParam(const QJsonValue &value)
{
    const QJsonObject object = detail::reader().object(value, QStringLiteral("parámetro"));
    Param param;
    param.name = detail::reader().text(object, QStringLiteral("name"));
    if (param.name.isEmpty())
        malformed(QStringLiteral("un parámetro sin nombre"));
    // An empty type text gives Unknown and an empty direction gives Input; other texts must be
    // names that the two look-ups accept.
    const QString type = detail::reader().text(object, QStringLiteral("type"), false);
    param.type = type.isEmpty() ? FieldType::Unknown : fieldTypeFromName(type);
    const QString direction = detail::reader().text(object, QStringLiteral("direction"), false);
    param.direction = direction.isEmpty() ? ParamDirection::Input : directionFromName(direction);
    param.value = decodeValue(param.type, object.value(QStringLiteral("value")), param.name);
    return param;
}

QJsonArray encodeParams(const ParamList &params)
{
    QJsonArray array;
    for (const Param &param : params)
        array.append(encodeParam(param));
    return array;
}

ParamList decodeParams(const QJsonValue &value)
{
    ParamList params;
    // No list at all, or null, means no parameters; a value of another kind has to be an array.
    if (value.isUndefined() || value.isNull())
        return params;
    const QJsonArray array = detail::reader().array(value, QStringLiteral("params"));
    for (const QJsonValue &item : array)
        params.append(decodeParam(item));
    return params;
}

QJsonObject encodeChange(const RowChange &change)
{
    QJsonObject object{{QStringLiteral("kind"), changeKindName(change.kind)},
                       {QStringLiteral("fields"), encodeFieldDefs(change.fields)}};
    // The row a kind has no use for goes out as an empty array, whatever the change holds there,
    // and its size is not checked.
    object.insert(QStringLiteral("original"), change.kind == ChangeKind::Insert
                                                  ? QJsonArray()
                                                  : encodeRow(change.fields, change.original));
    object.insert(QStringLiteral("current"), change.kind == ChangeKind::Delete
                                                 ? QJsonArray()
                                                 : encodeRow(change.fields, change.current));
    return object;
}

RowChange decodeChange(const QJsonValue &value)
{
    const QJsonObject object = detail::reader().object(value, QStringLiteral("change"));
    RowChange change;
    // Kind and fields come before the rows: the kind decides which rows are read, the fields how
    // their values are decoded. An "original" sent with an insert is ignored.
    change.kind = changeKindFromName(detail::reader().text(object, QStringLiteral("kind")));
    change.fields = decodeFieldDefs(object.value(QStringLiteral("fields")));
    if (change.kind != ChangeKind::Insert)
        change.original = decodeRow(change.fields, object.value(QStringLiteral("original")));
    if (change.kind != ChangeKind::Delete)
        change.current = decodeRow(change.fields, object.value(QStringLiteral("current")));
    return change;
}

RowChange deliverChange(RowChange change)
{
    // What the client's encoding refuses comes first, then what the
    // server's decoding refuses: field definitions, then each row.
    struct Encoded
    {
        // Points into `change` itself, so `change` must not be moved, nor its rows resized, until
        // the last loop has run.
        QVariantList *row;
        qsizetype at;
        QJsonValue value;
    };
    QList<Encoded> encoded;
    const auto encodeOnly = [&](QVariantList &row) {
        if (row.size() != change.fields.size())
            detail::wrongRowSize(row.size(), change.fields.size());
        for (qsizetype i = 0; i < row.size(); ++i) {
            const FieldDef &field = change.fields.at(i);
            // Only values that the trip would alter are encoded. In an update of three fields
            // where just the second current value is out of form, `encoded` gets one entry, with
            // `at` 1.
            if (!inDeliveredForm(field.type, std::as_const(row).at(i)))
                encoded.append({&row, i, encodeValue(field.type, row.at(i), field.name)});
        }
    };
    if (change.kind == ChangeKind::Insert)
        change.original.clear();
    else
        encodeOnly(change.original);
    if (change.kind == ChangeKind::Delete)
        change.current.clear();
    else
        encodeOnly(change.current);
    for (const FieldDef &field : std::as_const(change.fields)) {
        if (field.name.isEmpty())
            malformed(QStringLiteral("un campo sin nombre"));
        if (field.size < 0)
            malformed(QStringLiteral("el tamaño del campo «%1» no es un entero").arg(field.name));
    }
    // Entries run through the original row and then the current one, left to right, so the first
    // value refused is the one decodeChange would meet first.
    for (const Encoded &e : std::as_const(encoded)) {
        const FieldDef &field = change.fields.at(e.at);
        (*e.row)[e.at] = decodeValue(field.type, e.value, field.name);
    }
    return change;
}

} // namespace platform::remote::wire
