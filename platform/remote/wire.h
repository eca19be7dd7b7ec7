#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>

// JSON form of the neutral packet types (packet.h), shared by the client and
// the application server so both read and write exactly the same thing.
//
// Values follow their field type: integers and floats as JSON numbers, text as
// strings, date-times as ISO-8601 local time without offset
// ("2026-03-01T14:05:09.250"), blobs as base64, an empty value as null.
// Decoding checks every value against its type and throws
// platform::remote::RemoteError (code Invalid or BadRequest) with a Spanish
// message naming the field.
namespace platform::remote::wire {

// Lower-case wire names: "unknown", "smallint", "integer", "float", "string",
// "fixedchar", "datetime", "blob".
VANDRA_EXPORT QString fieldTypeName(FieldType type);
VANDRA_EXPORT FieldType fieldTypeFromName(const QString &name);

// "input", "output", "inputoutput", "unknown".
VANDRA_EXPORT QString directionName(ParamDirection direction);
VANDRA_EXPORT ParamDirection directionFromName(const QString &name);

// "insert", "update", "delete".
VANDRA_EXPORT QString changeKindName(ChangeKind kind);
VANDRA_EXPORT ChangeKind changeKindFromName(const QString &name);

// The type a value of unknown declaration travels as (int -> Integer,
// double -> Float, text -> String, date-time -> DateTime, bytes -> Blob).
VANDRA_EXPORT FieldType fieldTypeOf(const QVariant &value);

// Date-times on the wire: local time, milliseconds, no offset. A text with an
// offset or "Z" is accepted and converted to local time; an invalid text gives
// an invalid QDateTime.
VANDRA_EXPORT QString dateTimeText(const QDateTime &value);
VANDRA_EXPORT QDateTime dateTimeFromText(const QString &text);

// dateTimeFromText for many values read one after another (the rows of a
// fetch): the offset of each day is worked out once, so that most values
// cost one look-up of the zone instead of the search that resolving a local
// time takes. Gives what dateTimeFromText gives; meant to live for one batch
// of values, as the zone may change between batches.
class VANDRA_EXPORT LocalDateTimes final
{
public:
    QDateTime fromText(const QString &text);
    QDateTime fromText(QByteArrayView utf8); // the bytes of a text, without making it one
    // The same value as the instant it is, in UTC milliseconds, when that
    // reads back as the same local time (every value but one in a gap of
    // the zone, or a bad text); otherwise false, with what fromText gives in
    // `otherwise`. Most values cost no look-up of the zone at all.
    bool instantFromText(QByteArrayView utf8, qint64 &msecs, QDateTime &otherwise);
    // The local time `msecs` milliseconds after 1970-01-01T00:00:00.000 on
    // the wall clock (not an instant: the day's offset plays no part).
    QDateTime fromLocalMSecs(qint64 msecs);
    // The same wall-clock time as the instant it is, in UTC milliseconds,
    // when its day has one offset throughout (then it reads back as
    // itself); otherwise false, and fromLocalMSecs makes the value.
    bool instantFromLocalMSecs(qint64 msecs, qint64 &utcMSecs);
    // The other way: the wall-clock milliseconds, as fromLocalMSecs takes
    // them, of the local time of the instant `utcMSecs`.
    qint64 localMSecsOf(qint64 utcMSecs);

private:
    QDateTime fromParts(QDate date, QTime time);
    static constexpr int kUnsteady = std::numeric_limits<int>::min(); // the offset changes
    static constexpr qsizetype kMaxDays = 4096;
    int dayOffset(QDate date);

    QHash<qint64, int> m_offsets; // seconds east of UTC by Julian day
    // The same by day of UTC, for instants.
    QHash<qint64, int> m_utcOffsets;
};

// One value of a field. `what` names the field in messages.
VANDRA_EXPORT QJsonValue encodeValue(FieldType type, const QVariant &value, const QString &what);
VANDRA_EXPORT QVariant decodeValue(FieldType type, const QJsonValue &value, const QString &what);

VANDRA_EXPORT QJsonObject encodeFieldDef(const FieldDef &field);
VANDRA_EXPORT FieldDef decodeFieldDef(const QJsonValue &value);
VANDRA_EXPORT QJsonArray encodeFieldDefs(const QList<FieldDef> &fields);
VANDRA_EXPORT QList<FieldDef> decodeFieldDefs(const QJsonValue &value);

VANDRA_EXPORT QJsonArray encodeRow(const QList<FieldDef> &fields, const QVariantList &row);
VANDRA_EXPORT QVariantList decodeRow(const QList<FieldDef> &fields, const QJsonValue &value);

VANDRA_EXPORT QJsonObject encodePacket(const DataPacket &packet);
// The same as compact JSON text, byte for byte, with the field definitions
// written once for each list a thread sees again and again.
VANDRA_EXPORT QByteArray encodePacketText(const DataPacket &packet);
VANDRA_EXPORT DataPacket decodePacket(const QJsonValue &value);
// The packet in the compact binary form of docs/protocol.md ("Binary
// rows"), which an HTTP client asks for with kRowsMediaType in its Accept
// header. decodePacketRows(encodePacketRows(packet)) gives what
// deliverPacket(packet) gives, and a value deliverPacket refuses is refused
// here too. A packet without fields may have no rows.
inline constexpr char kRowsMediaType[] = "application/vnd.vandra.rows";
VANDRA_EXPORT QByteArray encodePacketRows(const DataPacket &packet);
// Reads only within `bytes`; anything short, long, of an unknown type or
// with a count or length the bytes cannot hold is refused as decodePacket
// refuses a malformed packet (RemoteError BadRequest, "Datos mal formados:
// …"), a value out of its type as decodeValue refuses it. The packet comes
// marked delivered; with RowForm::Columns, its rows come column by column
// (DataPacket::columns).
VANDRA_EXPORT DataPacket decodePacketRows(QByteArrayView bytes, RowForm form = RowForm::Rows);
// Whether decodeValue(encodeValue(value)) gives `value` back unchanged: null,
// or the value type packet.h names for `type` within the type's range.
VANDRA_EXPORT bool inDeliveredForm(FieldType type, const QVariant &value);
// The packet as decodePacket(encodePacket(packet)) gives it, without the
// encoding: values already in their type's form stay as they are, others
// take the trip. For a transport inside the process. The result is marked
// delivered; a packet so marked comes back as it is.
VANDRA_EXPORT DataPacket deliverPacket(DataPacket packet);

// A parameter of unknown type that has a value travels with the type of its
// value, so the server can bind it as what it is.
VANDRA_EXPORT QJsonObject encodeParam(const Param &param);
VANDRA_EXPORT Param decodeParam(const QJsonValue &value);
VANDRA_EXPORT QJsonArray encodeParams(const ParamList &params);
VANDRA_EXPORT ParamList decodeParams(const QJsonValue &value);

VANDRA_EXPORT QJsonObject encodeChange(const RowChange &change);
VANDRA_EXPORT RowChange decodeChange(const QJsonValue &value);
// The change as decodeChange(encodeChange(change)) gives it, refused with
// the same errors in the same order, without the encoding. For a transport
// inside the process.
VANDRA_EXPORT RowChange deliverChange(RowChange change);

// Free-form values of method arguments and results: null, booleans, numbers,
// texts, arrays (QVariantList), objects (QVariantMap); a date-time travels as
// {"$datetime": "<text>"}, bytes as {"$blob": "<base64>"}. Whole JSON numbers
// decode as int (or qlonglong when larger), others as double.
VANDRA_EXPORT QJsonValue encodeVariant(const QVariant &value);
VANDRA_EXPORT QVariant decodeVariant(const QJsonValue &value);

} // namespace platform::remote::wire
