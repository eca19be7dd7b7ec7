/*
 * Checks that values, packets, parameters, changes and messages come through the wire formats
 * unchanged, and that bad input is refused with the expected code or text. JSON is the yardstick
 * for the rest: binary rows, packets and changes delivered in process, and answer text written
 * directly are compared with what the JSON objects give, down to type ids and time specs. Helpers
 * build a packet of many types, move rows into columns and report the first difference between two
 * packets. Tests of clock changes hold a LocalZone for their whole body, made before any local
 * date-time.
 */
#include "platform/remote/columnrows.h"
#include "platform/remote/protocol.h"
#include "platform/remote/wire.h"
#include "tests/support/localzone.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <ctime>
#include <functional>
#include <limits>
#include <memory>

using namespace platform::remote;

// Lets the type travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, ahead of the first use as a test column.
Q_DECLARE_METATYPE(platform::remote::FieldType)
Q_DECLARE_METATYPE(platform::remote::RowChange)

class TestWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueRoundTrip_data();
    void valueRoundTrip();
    void invalidValue_data();
    void invalidValue();
    void packetThroughText();
    void fieldDefsEncodedAsEachFieldIs();
    void packetAnswerTextAsTheObjectWrites();
    void packetHandedOverAsItWouldDecode_data();
    void packetHandedOverAsItWouldDecode();
    void binaryRowsDeliverWhatJsonDelivers();
    void binaryRowsRefuseHostileBytes_data();
    void binaryRowsRefuseHostileBytes();
    void binaryRowsSurviveEveryCutAndFlip();
    void binaryRowsFromAndIntoColumns_data();
    void binaryRowsFromAndIntoColumns();
    void dateText_data();
    void dateText();
    void manyDateTextsAsOneByOne_data();
    void manyDateTextsAsOneByOne();
    void paramOfUnknownTypeTravelsAsItsValue();
    void changeKeepsOriginalAndCurrent();
    void changeHandedOverAsItWouldDecode_data();
    void changeHandedOverAsItWouldDecode();
    void variantsOfMethodArguments();
    void errorAnswerBecomesException();
    void malformedMember_data();
    void malformedMember();
};

// Each row gives a value and the exact JSON it must become, so a change of format fails even if
// encoding and decoding still agree with each other.
void TestWire::valueRoundTrip_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QJsonValue>("json");

    // The lowest 16-bit value; the integer row below takes the highest 32-bit one.
    QTest::newRow("smallint") << FieldType::SmallInt << QVariant(-32768) << QJsonValue(-32768);
    QTest::newRow("integer") << FieldType::Integer << QVariant(2147483647)
                             << QJsonValue(2147483647);
    // The sum is 0.30000000000000004, not 0.3, so shortening the number on the way would show.
    QTest::newRow("float keeps every digit")
        << FieldType::Float << QVariant(0.1 + 0.2) << QJsonValue(0.1 + 0.2);
    QTest::newRow("string with accents")
        << FieldType::String << QVariant(QStringLiteral("Año ñandú"))
        << QJsonValue(QStringLiteral("Año ñandú"));
    QTest::newRow("fixedchar") << FieldType::FixedChar << QVariant(QStringLiteral("A"))
                               << QJsonValue(QStringLiteral("A"));
    // The text carries no zone or offset; it is wall-clock time with milliseconds.
    QTest::newRow("datetime is local text")
        << FieldType::DateTime
        << QVariant(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 250), Qt::LocalTime))
        << QJsonValue(QStringLiteral("2026-03-01T14:05:09.250"));
    // The length is given because the first byte is zero and would end the string. The bytes 00 ff
    // 10 split into the 6-bit groups 0, 15, 60 and 16, which base64 writes as A, P, 8 and Q.
    QTest::newRow("blob is base64") << FieldType::Blob << QVariant(QByteArray("\x00\xff\x10", 3))
                                    << QJsonValue(QStringLiteral("AP8Q"));
    QTest::newRow("null stays null") << FieldType::Integer << QVariant() << QJsonValue();
    // QString("") is empty but not null, unlike QString(), and must come back as such.
    QTest::newRow("empty text is not null")
        << FieldType::String << QVariant(QString("")) << QJsonValue(QString(""));
}

// The JSON is checked before it is decoded, so a failure shows which direction went wrong.
void TestWire::valueRoundTrip()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    QFETCH(QJsonValue, json);
    const QJsonValue encoded = wire::encodeValue(type, value, QStringLiteral("F"));
    QCOMPARE(encoded, json);
    const QVariant decoded = wire::decodeValue(type, encoded, QStringLiteral("F"));
    // Nullness is compared by itself, and values only when there is one, so a null need not come
    // back with any particular type.
    QCOMPARE(decoded.isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(decoded, value);
}

// Each row has JSON of the wrong shape or range for its field type, with a piece of the message
// that must result.
void TestWire::invalidValue_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QString>("message");

    // 40000 is above 32767, the highest value of a 16-bit integer.
    QTest::newRow("smallint out of range")
        << FieldType::SmallInt << QJsonValue(40000) << QStringLiteral("fuera del rango");
    QTest::newRow("integer with a fraction")
        << FieldType::Integer << QJsonValue(1.5) << QStringLiteral("no es válido");
    // A text is not converted, even when it reads as a number.
    QTest::newRow("text for a number") << FieldType::Float << QJsonValue(QStringLiteral("1"))
                                       << QStringLiteral("se esperaba un número");
    QTest::newRow("date that is not one")
        << FieldType::DateTime << QJsonValue(QStringLiteral("ayer"))
        << QStringLiteral("fecha y hora");
    QTest::newRow("blob that is not base64")
        << FieldType::Blob << QJsonValue(QStringLiteral("@@")) << QStringLiteral("datos binarios");
}

// Besides the reason, the message must name the field that was passed in, so a user can tell which
// value was wrong.
void TestWire::invalidValue()
{
    QFETCH(FieldType, type);
    QFETCH(QJsonValue, json);
    QFETCH(QString, message);
    try {
        wire::decodeValue(type, json, QStringLiteral("COD_EMPR"));
        QFAIL("no error");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Invalid);
        QVERIFY2(e.message().contains(QStringLiteral("COD_EMPR")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// Values as callers may hold them, not always in the type the field declares; the test compares
// the delivered type with the one JSON decoding yields.
void TestWire::packetHandedOverAsItWouldDecode_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("int") << FieldType::Integer << QVariant(7);
    QTest::newRow("64-bit integer of a database") << FieldType::Integer << QVariant(qlonglong(7));
    QTest::newRow("whole number for a float") << FieldType::Float << QVariant(qlonglong(10));
    QTest::newRow("float") << FieldType::Float << QVariant(0.1 + 0.2);
    QTest::newRow("text") << FieldType::FixedChar << QVariant(QStringLiteral("Año"));
    QTest::newRow("local date") << FieldType::DateTime
                                << QVariant(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 250)));
    // The instant must stay the same while the time spec changes to that of a decoded value.
    QTest::newRow("date in UTC becomes local")
        << FieldType::DateTime << QVariant(QDateTime(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC));
    // Written with a blank between date and time where the wire uses a T.
    QTest::newRow("date as text") << FieldType::DateTime
                                  << QVariant(QStringLiteral("2026-03-01 14:05:09"));
    QTest::newRow("blob") << FieldType::Blob << QVariant(QByteArray("\x00\xff", 2));
    QTest::newRow("null") << FieldType::SmallInt << QVariant();
    // With no declared type, the value itself has to decide how it travels.
    QTest::newRow("column of no known type") << FieldType::Unknown << QVariant(12.5);
}

// Takes encoding to JSON and back as the truth, then expects the same from the two shorter routes,
// which skip that work.
void TestWire::packetHandedOverAsItWouldDecode()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    DataPacket packet;
    packet.fields = {{QStringLiteral("F"), type, 0, false}};
    packet.rows = {{value}};
    const DataPacket decoded = wire::decodePacket(wire::encodePacket(packet));
    const DataPacket delivered = wire::deliverPacket(packet);
    const QVariant expected = decoded.rows.at(0).at(0);
    // In process, and as the binary rows of HTTP carry it.
    for (const DataPacket &handed :
         {delivered, wire::decodePacketRows(wire::encodePacketRows(packet))}) {
        const QVariant actual = handed.rows.at(0).at(0);
        // Compared before the values, since QVariant can hold an int and a 64-bit integer equal,
        // and code that looks at the type would still see a difference.
        QCOMPARE(actual.typeId(), expected.typeId());
        QCOMPARE(actual, expected);
        // QDateTime equality compares instants, so a UTC value could pass for a local one without
        // this check.
        if (type == FieldType::DateTime)
            QCOMPARE(actual.toDateTime().timeSpec(), expected.toDateTime().timeSpec());
    }

    // The mark tells later calls that the values already have their decoded form.
    QVERIFY(delivered.delivered);

    // A value the wire refuses is refused the same way.
    packet.fields = {{QStringLiteral("COD"), FieldType::SmallInt, 0, false}};
    // Above the 16-bit limit, so both in-process delivery and the binary encoder must throw.
    packet.rows = {{QVariant(40000)}};
    QVERIFY_THROWS_EXCEPTION(RemoteError, wire::deliverPacket(packet));
    QVERIFY_THROWS_EXCEPTION(RemoteError, wire::encodePacketRows(packet));
    // Unless its maker says it holds only delivered values: then it is
    // taken at its word, and not walked again.
    packet.delivered = true;
    // The same 40000 that was refused above now passes unchanged. Whoever sets the mark answers
    // for the values.
    QCOMPARE(wire::deliverPacket(packet).rows, packet.rows);
}

namespace {

// A packet of every type, nulls among them.
DataPacket everyType()
{
    // Other tests count on the column order here: COD_EMPR comes first, and ACT_HORA is at index
    // 5.
    DataPacket packet;
    // The last name is not ASCII: AÑO has three characters but four bytes in UTF-8, so a length
    // counted in characters would misplace what follows.
    packet.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                     {QStringLiteral("NUM_EMPL"), FieldType::Integer, 0, false},
                     {QStringLiteral("VAL_UTIL"), FieldType::Float, 0, false},
                     {QStringLiteral("NOM_CONC"), FieldType::String, 40, false},
                     {QStringLiteral("ACT_ESTA"), FieldType::FixedChar, 1, false},
                     {QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false},
                     {QStringLiteral("BMP_REPO"), FieldType::Blob, 0, false},
                     {QStringLiteral("EXPR"), FieldType::Unknown, 0, false},
                     {QStringLiteral("AÑO"), FieldType::Integer, 0, false}};
    // The first row holds extreme and non-ASCII values, the second is null except for its required
    // column, and the third has blank or empty values and a date in year 1. EXPR has no declared
    // type and holds a list, a null and a float in turn.
    packet.rows = {{-32768, 2147483647, 1234567.89, QStringLiteral("Participación ñ €"),
                    QStringLiteral("A"), QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 250)),
                    QByteArray("\x00\xff", 2), QVariantList{1, QStringLiteral("x")}, 2026},
                   {1, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                    QVariant(), QVariant()},
                   {2, -1, -0.5, QString(), QStringLiteral(" "),
                    QDateTime(QDate(1, 1, 1), QTime(0, 0)), QByteArray(), 12.5, 0}};
    return packet;
}

// Exactly the same value: same type, contents and, for a date-time, zone
// and wall-clock time.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The type is tested apart from the value because QVariant equality can convert between
    // numeric types.
    if (a.typeId() != b.typeId() || a != b)
        return false;
    if (b.typeId() != QMetaType::QDateTime)
        return true;
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    // Equal instants can still carry different wall-clock readings or specs, so these are compared
    // one by one.
    return x.timeSpec() == y.timeSpec() && x.date() == y.date() && x.time() == y.time();
}

// Where two packets' rows differ, in words; empty when they do not.
QString rowsDiffer(const DataPacket &a, const DataPacket &b)
{
    // Both sides are brought to rows first, so a packet held in columns can be compared with one
    // held in rows.
    const DataPacket x = withRows(a), y = withRows(b);
    // Comparing the number of rows, and below the width of each row, keeps the indexing that
    // follows within both packets.
    if (x.rows.size() != y.rows.size())
        return QStringLiteral("%1 filas y %2").arg(x.rows.size()).arg(y.rows.size());
    for (qsizetype r = 0; r < x.rows.size(); ++r) {
        if (x.rows[r].size() != y.rows[r].size())
            return QStringLiteral("fila %1: tamaños").arg(r);
        // Stops at the first differing value and gives its row, column and both texts.
        for (qsizetype c = 0; c < x.rows[r].size(); ++c) {
            if (!sameValue(x.rows[r][c], y.rows[r][c]))
                return QStringLiteral("fila %1, columna %2: %3 y %4")
                    .arg(r)
                    .arg(c)
                    .arg(x.rows[r][c].toString(), y.rows[r][c].toString());
        }
    }
    return QString();
}

// The packet with its rows column by column, as a typed reader fills them:
// a local date-time that reads back as itself goes in as its instant.
DataPacket inColumns(DataPacket packet)
{
    // The packet is taken by value, so the caller's rows are left as they were.
    const int n = int(packet.fields.size());
    auto columns = std::make_shared<ColumnRows>(n);
    // Values are handed over row by row: one append for each column, in order, then endRow, so the
    // columns stay equally long.
    for (const QVariantList &row : std::as_const(packet.rows)) {
        for (int c = 0; c < n; ++c) {
            const QVariant &value = row.at(c);
            // Converting a value of another type is harmless here, as the condition below tests
            // the type id before the result is used.
            const QDateTime dt = value.toDateTime();
            // Only a valid local date-time whose instant gives back the same time of day is stored
            // as milliseconds. Anything else, such as a UTC date-time, a null or a number, is
            // appended as the value it is.
            if (value.typeId() == QMetaType::QDateTime && dt.isValid() &&
                dt.timeSpec() == Qt::LocalTime &&
                QDateTime::fromMSecsSinceEpoch(dt.toMSecsSinceEpoch()).time() == dt.time())
                columns->appendStamp(c, dt.toMSecsSinceEpoch());
            else
                columns->appendValue(c, value);
        }
        columns->endRow();
    }
    // The rows are dropped so that the packet holds its data in one form only, and the encoder has
    // to read the columns.
    packet.rows.clear();
    packet.columns = std::move(columns);
    return packet;
}

// What encoding gives, or the message of its refusal.
QByteArray encodedOrRefusal(const DataPacket &packet)
{
    // Putting both outcomes into one byte array lets two encoders be compared with a single check,
    // whether they write or refuse.
    try {
        return wire::encodePacketRows(packet);
    } catch (const RemoteError &e) {
        return "refused: " + e.message().toUtf8();
    }
}

} // namespace

// Sends one packet down both routes and compares fields, then values; the original is not the
// yardstick, since decoding may change the type of a value.
void TestWire::binaryRowsDeliverWhatJsonDelivers()
{
    const DataPacket packet = everyType();
    const DataPacket json = wire::decodePacket(wire::encodePacket(packet));
    const DataPacket binary = wire::decodePacketRows(wire::encodePacketRows(packet));
    // Decoded values are already in delivered form, so the packet must say so.
    QVERIFY(binary.delivered);
    // Checked before the loop, which indexes both lists with the same counter; the row count below
    // is checked for the same reason.
    QCOMPARE(binary.fields.size(), json.fields.size());
    for (qsizetype i = 0; i < json.fields.size(); ++i) {
        QCOMPARE(binary.fields[i].name, json.fields[i].name);
        QCOMPARE(binary.fields[i].type, json.fields[i].type);
        QCOMPARE(binary.fields[i].size, json.fields[i].size);
        QCOMPARE(binary.fields[i].required, json.fields[i].required);
    }
    QCOMPARE(binary.rows.size(), json.rows.size());
    for (qsizetype r = 0; r < json.rows.size(); ++r) {
        for (qsizetype i = 0; i < json.fields.size(); ++i) {
            const QVariant &a = binary.rows[r][i], &b = json.rows[r][i];
            QCOMPARE(a.typeId(), b.typeId());
            QCOMPARE(a, b);
            if (b.typeId() == QMetaType::QDateTime)
                QCOMPARE(a.toDateTime().timeSpec(), b.toDateTime().timeSpec());
        }
    }

    // Empty, and values the JSON path refuses refused alike.
    DataPacket empty;
    empty.fields = packet.fields;
    // A packet without rows still carries its fields and must read back as zero rows, not as an
    // error.
    QCOMPARE(wire::decodePacketRows(wire::encodePacketRows(empty)).rows.size(), 0);
    DataPacket outOfRange = empty;
    // Only the first value is at fault, so the refusal has to name COD_EMPR.
    outOfRange.rows = {
        {40000, 1, 1.0, QString(), QString(), QVariant(), QVariant(), QVariant(), QVariant()}};
    try {
        wire::encodePacketRows(outOfRange);
        QFAIL("a smallint out of range was written");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Invalid);
        QVERIFY2(e.message().contains(QStringLiteral("«COD_EMPR»")), qPrintable(e.message()));
    }
}

// Starts from a small valid packet and damages one place at a time, so each row reaches one
// particular check of the decoder.
void TestWire::binaryRowsRefuseHostileBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    DataPacket one;
    // One-letter names and a single short row keep the offsets easy to work out.
    one.fields = {{QStringLiteral("N"), FieldType::Integer, 0, false},
                  {QStringLiteral("T"), FieldType::String, 10, false}};
    one.rows = {{7, QStringLiteral("ab")}};
    const QByteArray good = wire::encodePacketRows(one);
    // magic 4, count 2, per field 1+1+4+2+1 = 9, rows 4, mask 1, int 4, text 4+2
    constexpr int kRowsAt = 4 + 2 + 9 + 9;
    // With kRowsAt at 4 + 2 + 9 + 9 = 24, the mask of null values is at 28, the integer at 29 and
    // the text length at 33; the text itself fills bytes 37 and 38.
    constexpr int kMaskAt = kRowsAt + 4;
    constexpr int kTextAt = kMaskAt + 1 + 4;
    // Ties the offsets to the real encoder: 33 + 4 + 2 = 39 bytes. If the layout changes, this
    // fails before the rows below patch the wrong bytes.
    QCOMPARE(good.size(), kTextAt + 4 + 2);
    const QString cut = QStringLiteral("Datos mal formados: el paquete binario termina antes de "
                                       "tiempo o declara más datos de los que trae.");
    // Overwrites bytes in a copy and keeps its length, so `good` stays intact for the next row.
    const auto with = [&](int at, QByteArray bytes) {
        QByteArray changed = good;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };

    // Byte 3 is the last of the four leading bytes, and changing it makes the packet count as
    // another version.
    QTest::newRow("another version") << with(3, QByteArray("\x02", 1))
                                     << QStringLiteral("Datos mal formados: el paquete binario no "
                                                       "es de esta versión.");
    // An empty message means that only the error code is checked for this row.
    QTest::newRow("JSON instead") << QByteArray("{\"packet\":{}}") << QString();
    QTest::newRow("empty") << QByteArray() << cut;
    // The text still announces two bytes, but one is left.
    QTest::newRow("cut in a value") << good.left(good.size() - 1) << cut;
    // The count is little-endian, so these bytes mean 2147483647 rows, refused because the data
    // cannot hold them.
    QTest::newRow("row count beyond the bytes")
        << with(kRowsAt, QByteArray("\xff\xff\xff\x7f", 4)) << cut;
    // Means a length of 2147483648, which would turn negative in a signed 32-bit integer.
    QTest::newRow("text length beyond the bytes")
        << with(kTextAt, QByteArray("\x00\x00\x00\x80", 4)) << cut;
    // Offset 4 holds the two-byte field count, and ff ff reads as the 65535 of the message.
    QTest::newRow("more fields than allowed")
        << with(4, QByteArray("\xff\xff", 2))
        << QStringLiteral("Datos mal formados: un paquete de 65535 campos.");
    // Offset 6 is the first byte of the first field, its type; the flags follow at 7.
    QTest::newRow("unknown type") << with(6, QByteArray("\x09", 1))
                                  << QStringLiteral("Datos mal formados: un tipo de campo "
                                                    "desconocido.");
    QTest::newRow("unknown flag") << with(7, QByteArray("\x02", 1))
                                  << QStringLiteral("Datos mal formados: marcas de campo "
                                                    "desconocidas.");
    // Two fields use the two lowest bits of the mask. 0x04 sets the third, which belongs to no
    // field.
    QTest::newRow("null mark past the fields")
        << with(kMaskAt, QByteArray("\x04", 1))
        << QStringLiteral("Datos mal formados: marcas de valor nulo de más.");
    // c3 opens a two-byte sequence in UTF-8, and 28 is not a byte that may continue one.
    QTest::newRow("text that is not UTF-8")
        << with(kTextAt + 4, QByteArray("\xc3\x28", 2))
        << QStringLiteral("Datos mal formados: un texto que no es UTF-8.");
    // A complete packet followed by one more byte is refused too, so the length has to match
    // exactly.
    QTest::newRow("bytes after the last row")
        << good + QByteArray(1, '\0')
        << QStringLiteral("Datos mal formados: datos de más tras la última fila.");

    // The single row ends in a date-time and a float of eight bytes each, so both can be found by
    // counting back from the end.
    DataPacket dated;
    dated.fields = {{QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false},
                    {QStringLiteral("VAL"), FieldType::Float, 0, false}};
    dated.rows = {{QDateTime(QDate(2026, 1, 5), QTime(8, 30)), 1.5}};
    QByteArray far = wire::encodePacketRows(dated);
    // The last 16 bytes are the date-time and the float, so the date-time starts 16 from the end
    // and the float 8.
    const int stampAt = int(far.size()) - 16;
    // As a little-endian number this has 7f in its top byte, an instant far beyond what is
    // accepted as a date.
    far.replace(stampAt, 8, QByteArray("\x00\x00\x00\x00\x00\x00\x00\x7f", 8));
    QTest::newRow("date-time out of range")
        << far
        << QStringLiteral("El valor de «ACT_HORA» no es válido: se esperaba una fecha y hora.");
    QByteArray nan = wire::encodePacketRows(dated);
    // Read as little-endian, these bytes are 7ff8000000000000, the usual bit pattern of a quiet
    // NaN.
    nan.replace(int(nan.size()) - 8, 8, QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8));
    QTest::newRow("float that is not a number")
        << nan << QStringLiteral("El valor de «VAL» no es válido: se esperaba un número.");
}

// Both forms have to refuse with the same text, so a caller may change the form without meeting
// different errors.
void TestWire::binaryRowsRefuseHostileBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    for (const RowForm form : {RowForm::Rows, RowForm::Columns}) {
        try {
            wire::decodePacketRows(bytes, form);
            QFAIL("hostile bytes were read as a packet");
        } catch (const RemoteError &e) {
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
            // Two codes are allowed because the rows include damaged layouts as well as
            // well-formed values that are out of range.
            QVERIFY(e.code() == ErrorCode::BadRequest || e.code() == ErrorCode::Invalid);
        }
    }
}

// Every cut and every changed byte of a real packet is either read or
// refused, never read past its end (the sanitizer build watches), and
// alike into rows and into columns: the same values or the same refusal.
void TestWire::binaryRowsSurviveEveryCutAndFlip()
{
    // Uses the packet with nulls, blobs and an untyped column, so the damage falls on many kinds
    // of value and not just on numbers.
    DataPacket packet = everyType();
    packet.rows.append(packet.rows.at(0)); // a text repeated from the row before
    const QByteArray good = wire::encodePacketRows(packet);
    // Takes each proper prefix, from no bytes to all but the last. None may pass as a shorter
    // packet, which holds because the header says how much must follow.
    for (qsizetype n = 0; n < good.size(); ++n) {
        QVERIFY_THROWS_EXCEPTION(RemoteError, wire::decodePacketRows(good.left(n)));
        QVERIFY_THROWS_EXCEPTION(RemoteError,
                                 wire::decodePacketRows(good.left(n), RowForm::Columns));
    }
    // Gives an empty text when the bytes were read, else the message of the refusal; `into` is set
    // only in the first case.
    const auto decoded = [](const QByteArray &bytes, RowForm form, DataPacket &into) {
        try {
            into = wire::decodePacketRows(bytes, form);
            return QString();
        } catch (const RemoteError &e) {
            return e.message();
        }
    };
    // Counts the changed packets that were still readable, so the test cannot pass by having
    // everything refused.
    int read = 0;
    for (qsizetype at = 0; at < good.size(); ++at) {
        // The lowest bit, the highest bit and all bits. The first often gives a neighbouring valid
        // value, while the others give large lengths or broken text.
        for (const uchar flip : {uchar(0x01), uchar(0x80), uchar(0xff)}) {
            QByteArray changed = good;
            // The exclusive or is done on unsigned values because char may be signed.
            changed[at] = char(uchar(changed[at]) ^ flip);
            DataPacket rows, columns;
            const QString asRows = decoded(changed, RowForm::Rows, rows);
            const QString asColumns = decoded(changed, RowForm::Columns, columns);
            // Gives the offset and the flipped bits, so a failing case can be repeated by itself.
            const QByteArray where = QByteArray::number(at) + " ^ " + QByteArray::number(flip);
            // Comparing texts covers both outcomes: two empty ones mean both forms were read, two
            // equal messages that both were refused alike.
            QVERIFY2(asRows == asColumns, where.constData());
            if (!asRows.isEmpty())
                continue;
            ++read;
            // A packet read as columns must leave `rows` empty, so its data is not held twice.
            QVERIFY2(columns.columns && columns.rows.isEmpty(), where.constData());
            const QString differ = rowsDiffer(rows, columns);
            QVERIFY2(differ.isEmpty(), qPrintable(differ + QLatin1String(" at ") + where));
        }
    }
    QVERIFY(read > 0); // values changed in place still read as values
}

// Calling the other data slot adds its column and its rows to the test now being prepared.
void TestWire::binaryRowsFromAndIntoColumns_data()
{
    manyDateTextsAsOneByOne_data(); // the same zones
}

// Typed columns are written byte for byte as their rows would be, and read
// into columns as into rows: every type, nulls, a column that fell back to
// values, and date-times every half hour around the days the clock jumps.
void TestWire::binaryRowsFromAndIntoColumns()
{
    QFETCH(QByteArray, zone);
    // Has to exist before the date-times below are built, since converting to local time follows
    // the zone in force at that moment.
    const LocalZone local(zone);

    // Instants every half hour around the days the clock jumps, which a
    // column holds as instants; then every type, nulls, a column that falls
    // back to values, and the same half hours as wall-clock times (those
    // the clock repeats among them).
    DataPacket stamps;
    // A single date-time column, so nothing but the instants decides how it is stored.
    stamps.fields = {{QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false}};
    DataPacket packet = everyType();
    // An integer column that receives 7, a null and the text "8". The text is no integer, so typed
    // storage cannot hold the column as it stands.
    packet.fields.append({QStringLiteral("MIXTO"), FieldType::Integer, 0, false});
    packet.rows[0].append(7);
    packet.rows[1].append(QVariant());
    packet.rows[2].append(QStringLiteral("8"));
    // A list built from a count holds that many null values; the loop below then fills in only two
    // of them.
    const QVariantList blank(packet.fields.size());
    // Clocks in Madrid change on 30 March and 26 October 2025, those in Santiago around midnight
    // on 6 April and 7 September; 1 June is an ordinary day in all the zones.
    for (const QDate day : {QDate(2025, 6, 1), QDate(2025, 10, 26), QDate(2025, 4, 6),
                            QDate(2025, 3, 30), QDate(2025, 9, 7)}) {
        // Runs from 22:30 the day before (-90 minutes) to 01:30 the day after (1530 minutes), so a
        // change at midnight is covered from both sides.
        for (int minutes = -90; minutes < 26 * 60; minutes += 30) {
            // Stepping through UTC gives instants that all exist; an hour the local clock repeats
            // appears twice, as two different instants.
            stamps.rows.append(
                {QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(minutes * 60).toLocalTime()});
            // Division drops the fraction, so negative minutes are treated apart: -90 belongs to
            // the day before, while 1530 / 1440 gives 1, the day after.
            const int dayShift = minutes < 0 ? -1 : minutes / (24 * 60);
            // -90 becomes 1350, which is 22:30, and 1530 becomes 90, which is 01:30, so the hour
            // and minute are always in range.
            const int minuteOfDay = minutes - dayShift * 24 * 60;
            QVariantList row = blank;
            // COD_EMPR is required, so it gets a value while the other columns stay null.
            row[0] = 1;
            // Built from a wall-clock reading instead of an instant, so the local zone has to
            // settle hours that are skipped or repeated.
            const QDateTime wall(day.addDays(dayShift), QTime(minuteOfDay / 60, minuteOfDay % 60));
            row[5] = wall.isValid() ? QVariant(wall) : QVariant(); // a reader's null
            packet.rows.append(row);
        }
    }
    // Makes sure the column really holds instants; had it fallen back to values, the checks below
    // would pass without testing them.
    QCOMPARE(inColumns(stamps).columns->kind(0), ColumnRows::Kind::Stamp);
    for (const DataPacket &given : {stamps, packet}) {
        const QByteArray bytes = wire::encodePacketRows(given);
        // Byte equality means that a receiver cannot tell which form the sender held.
        QCOMPARE(wire::encodePacketRows(inColumns(given)), bytes);
        const DataPacket rows = wire::decodePacketRows(bytes);
        const DataPacket columns = wire::decodePacketRows(bytes, RowForm::Columns);
        // The three conditions go together: columns are present, rows are left empty, and the
        // values are marked as delivered.
        QVERIFY(columns.columns && columns.rows.isEmpty() && columns.delivered);
        // rowCount() has to work without rows, as callers of the column form have no list to
        // measure.
        QCOMPARE(columns.rowCount(), rows.rows.size());
        const QString differ = rowsDiffer(rows, columns);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    // What the rows' encoder refuses, the columns' refuses alike.
    for (const QVariant &bad : {QVariant(40000), QVariant(qQNaN()), QVariant(QByteArray("x"))}) {
        // 40000 is outside the smallint range, a NaN is no number to send, and bytes fit neither
        // column.
        DataPacket refused;
        refused.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                          {QStringLiteral("VAL_UTIL"), FieldType::Float, 0, false}};
        // The fault is in the second row and in both of its columns, so the two encoders must also
        // agree on which refusal comes first.
        refused.rows = {{1, 2.5}, {bad, bad}};
        const QByteArray expected = encodedOrRefusal(refused);
        // Without this, two encoders that both accepted the bad value would compare as equal.
        QVERIFY(expected.startsWith("refused: "));
        QCOMPARE(encodedOrRefusal(inColumns(refused)), expected);
    }
}

// Goes through real JSON text, where the tests that pass objects from one call to the other would
// not notice a loss in writing or parsing.
void TestWire::packetThroughText()
{
    DataPacket packet;
    packet.fields = {{QStringLiteral("ACT_USUA"), FieldType::FixedChar, 8, false},
                     {QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false},
                     {QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                     {QStringLiteral("VAL_UTIL"), FieldType::Float, 0, false},
                     {QStringLiteral("BMP_REPO"), FieldType::Blob, 0, false}};
    // The last millisecond of a year: rounding it up would change the date as well as the time.
    const QDateTime when(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    packet.rows = {{QStringLiteral("ANA"), when, 7, 1234567.89, QByteArray("png")},
                   {QVariant(), QVariant(), 8, QVariant(), QVariant()}};

    const QByteArray text =
        QJsonDocument(wire::encodePacket(packet)).toJson(QJsonDocument::Compact);
    // Field types travel as names, not as numbers, and these names are part of the format.
    QVERIFY(text.contains("\"type\":\"fixedchar\""));
    QVERIFY(text.contains("\"type\":\"smallint\""));
    const DataPacket back = wire::decodePacket(QJsonDocument::fromJson(text).object());
    QCOMPARE(back.fields.size(), 5);
    QCOMPARE(back.fields[0].size, 8);
    QVERIFY(back.fields[2].required);
    QCOMPARE(back.rows.size(), 2);
    QCOMPARE(back.rows[0], packet.rows[0]);
    // The first and last columns of the null row are looked at, one a text and the other a blob.
    QVERIFY(back.rows[1][0].isNull() && back.rows[1][4].isNull());

    // Qt's JSON containers are values, so the changed array has to be put back into the object
    // before it takes effect.
    QJsonObject shortRow = wire::encodePacket(packet);
    QJsonArray rows = shortRow.value(QStringLiteral("rows")).toArray();
    // One value for five fields: a short row must be refused, not padded with nulls.
    rows[1] = QJsonArray{1};
    shortRow.insert(QStringLiteral("rows"), rows);
    QVERIFY_THROWS_EXCEPTION(RemoteError, wire::decodePacket(shortRow));
}

// Answers repeat their definitions, and what differs in one attribute only
// must still be written as it is, however many lists come in turn.
void TestWire::fieldDefsEncodedAsEachFieldIs()
{
    // The other lists differ from this definition in few attributes, so a comparison that
    // overlooks one would give the wrong text.
    const FieldDef base{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true};
    // Begins with an empty list and a list of one, ahead of the pairs built below.
    QList<QList<FieldDef>> lists{{}, {base}};
    for (int n = 0; n < 20; ++n) {
        FieldDef f = base;
        // The remainder picks which attribute changes. In cases 2 and 3 `required` also
        // alternates: n = 2 gives true and n = 6 gives false, with all else equal.
        switch (n % 4) {
        case 0:
            f.name = QStringLiteral("COD_EMPR%1").arg(n);
            break;
        case 1:
            f.size = n;
            break;
        case 2:
            f.type = FieldType::Integer;
            f.required = n % 8 == 2;
            break;
        case 3:
            // Differs from the base name in letter case only, so names must not be matched without
            // regard to case.
            f.name = QStringLiteral("cod_empr");
            f.required = n % 8 == 3;
            break;
        }
        // Each list opens with the same definition, so the difference shows only in the second
        // one.
        lists.append({base, f});
    }
    // Has the same name as the base but another type and size, and here the base comes second.
    lists.append({{base.name, FieldType::String, 40, false}, base});
    const auto text = [](const QJsonArray &array) {
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    // From the second round on, each list has been encoded before, with different ones in between,
    // so an answer kept from earlier must still match its own list.
    for (int round = 0; round < 3; ++round) {
        for (const QList<FieldDef> &fields : std::as_const(lists)) {
            // The expected array is built one field at a time, independently of the function that
            // takes the whole list.
            QJsonArray expected;
            for (const FieldDef &field : fields)
                expected.append(wire::encodeFieldDef(field));
            QList<FieldDef> copy = fields; // equal, not shared
            // QList shares its data between copies; detaching gives this one its own storage, so
            // it can be recognised by its contents only.
            copy.detach();
            QCOMPARE(text(wire::encodeFieldDefs(fields)), text(expected));
            QCOMPARE(text(wire::encodeFieldDefs(copy)), text(expected));
        }
    }
}

// The answer's text is written without its object; it must be the text the
// object gives, byte for byte, for any packet, the first time and again.
void TestWire::packetAnswerTextAsTheObjectWrites()
{
    // One field of each declared type. Every full row below has seven values in this order.
    const QList<FieldDef> fields{{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                                 {QStringLiteral("NUM_ITEM"), FieldType::Integer, 0, false},
                                 {QStringLiteral("VAL_UTIL"), FieldType::Float, 0, false},
                                 {QStringLiteral("NOM_EMPR"), FieldType::String, 60, false},
                                 {QStringLiteral("TIP_LIQU"), FieldType::FixedChar, 1, true},
                                 {QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false},
                                 {QStringLiteral("BMP_REPO"), FieldType::Blob, 0, false}};
    const QDateTime when(QDate(2026, 3, 1), QTime(14, 5, 9, 250), Qt::LocalTime);
    QList<DataPacket> packets;
    // A packet with no fields and no rows, then one with fields only, where separators are easily
    // written wrongly.
    packets.append(DataPacket{});
    packets.append(DataPacket{fields, {}});
    // The rows gather what is hard to write by hand: quotes, backslashes, control characters, a
    // surrogate without its pair, numbers with exponents, negative zero, and whole numbers near
    // the limit of a double's precision. Years 26 and 11026 fall outside four plain digits. Blobs
    // of one, two and three bytes give two, one and no padding signs in base64. The row that
    // begins with "12" holds values whose types differ from their columns, which must be converted
    // as the object route converts them.
    packets.append(DataPacket{
        fields,
        {{-32768, std::numeric_limits<int>::max(), 0.1,
          QStringLiteral("Año «ñ» \"x\" \\ /\n\t\u0001€"), QStringLiteral("E"), when,
          QByteArray("\0\xff png", 6)},
         {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
         {7, -1, 1e300, QString(), QStringLiteral(" "), when.addYears(-2000), QByteArray()},
         {0, 0, -123456.78, QStringLiteral("😀"), QStringLiteral("A"), when, QByteArray("a")},
         {1, 2, 3.0, QStringLiteral("\u2028"), QStringLiteral("B"), when, QByteArray("ab")},
         {1, 2, 1e15, QString(QChar(0xD800)), QStringLiteral("C"), when.toUTC(), QByteArray("abc")},
         {-1, 3, 1e-7, QStringLiteral("\u007f\u00a0"), QStringLiteral("D"), when.addYears(9000),
          QByteArray(200, 'x')},
         {QStringLiteral("12"), 4.0, -0.0, 42, QStringLiteral("E"),
          QStringLiteral("2026-01-05 08:30:00"), QStringLiteral("texto")},
         {2, 3, 123456789.125, QStringLiteral("a\rb"), QStringLiteral("F"),
          QDateTime(QDate(1, 1, 1), QTime(0, 0)), QByteArray()},
         {3, 4, 4503599627370497.0, QString(), QString(), QVariant(), QVariant()},
         {3, 4, -9007199254740993.0, QString(), QString(), QVariant(), QVariant()},
         {3, 4, 0.0, QString(), QString(), QVariant(), QVariant()},
         {3, 4, -1e-300, QString(), QString(), QVariant(), QVariant()}}});
    // Field names need escaping too: this one contains quotes and a letter outside ASCII.
    packets.append(DataPacket{{{QStringLiteral("Ñ \"raro\""), FieldType::String, 0, false}},
                              {{QStringLiteral("x")}}});
    for (int round = 0; round < 2; ++round) {
        for (const DataPacket &packet : std::as_const(packets)) {
            // Compares compact text with compact text, so the order of members and the escapes
            // count as well as the values.
            QCOMPARE(
                protocol::encodePacketAnswerText(packet),
                QJsonDocument(protocol::encodeFetchAnswer(packet)).toJson(QJsonDocument::Compact));
        }
    }
    // Two values for seven fields: writing the text directly must not skip the check of row
    // length.
    DataPacket shortRow{fields, {{1, 2}}};
    QVERIFY_THROWS_EXCEPTION(RemoteError, protocol::encodePacketAnswerText(shortRow));
}

void TestWire::paramOfUnknownTypeTravelsAsItsValue()
{
    // Neither type nor direction is known, as when a caller sets a parameter by name alone.
    const Param param{QStringLiteral("P_COD_TNOM"), FieldType::Unknown, ParamDirection::Unknown,
                      12};
    const QJsonObject json = wire::encodeParam(param);
    // The type sent is taken from the value: an int goes out as "integer" and arrives as a
    // declared type.
    QCOMPARE(json.value(QStringLiteral("type")).toString(), QStringLiteral("integer"));
    const Param back = wire::decodeParam(json);
    QCOMPARE(back.type, FieldType::Integer);
    QCOMPARE(back.direction, ParamDirection::Unknown);
    QCOMPARE(back.value, QVariant(12));

    // Without a value there is nothing to take a type from, so it stays unknown.
    const Param empty{QStringLiteral("CODEMPR"), FieldType::Unknown, ParamDirection::Input, {}};
    QCOMPARE(wire::decodeParam(wire::encodeParam(empty)).type, FieldType::Unknown);
}

// An update needs both rows: here TIP_LIQU goes from E to G, and both readings must arrive.
void TestWire::changeKeepsOriginalAndCurrent()
{
    RowChange change;
    change.kind = ChangeKind::Update;
    change.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, false},
                     {QStringLiteral("TIP_LIQU"), FieldType::FixedChar, 1, false}};
    change.original = {1, QStringLiteral("E")};
    change.current = {1, QStringLiteral("G")};
    const RowChange back = wire::decodeChange(wire::encodeChange(change));
    QCOMPARE(back.kind, ChangeKind::Update);
    QCOMPARE(back.original, change.original);
    QCOMPARE(back.current, change.current);

    change.kind = ChangeKind::Insert;
    // An inserted row has no earlier state. The member is still written, as an empty array, and
    // decodes to an empty list.
    change.original.clear();
    const QJsonObject insert = wire::encodeChange(change);
    QCOMPARE(insert.value(QStringLiteral("original")).toArray().size(), 0);
    QVERIFY(wire::decodeChange(insert).original.isEmpty());
}

// Each row pairs a kind of change with values that are exact, loose, null or wrong; the expected
// result is not written down but taken from the JSON route.
void TestWire::changeHandedOverAsItWouldDecode_data()
{
    QTest::addColumn<RowChange>("change");

    const QList<FieldDef> fields{{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                                 {QStringLiteral("NRO_HSEM"), FieldType::Integer, 0, false},
                                 {QStringLiteral("VAL_UTIL"), FieldType::Float, 0, false},
                                 {QStringLiteral("TIP_LIQU"), FieldType::FixedChar, 1, false},
                                 {QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false}};
    const QDateTime local(QDate(2026, 3, 1), QTime(14, 5, 9, 250));
    // All rows share the same five fields; only the kind and the two value lists vary.
    const auto change = [&](ChangeKind kind, QVariantList original, QVariantList current) {
        return RowChange{kind, fields, std::move(original), std::move(current)};
    };
    const QVariantList typed{1, 40, 10.5, QStringLiteral("E"), local};
    // Values as a dataset may hold them: wider integers, whole floats, a date
    // in UTC or as text.
    const QVariantList loose{qlonglong(1), 40.0, qlonglong(10), QStringLiteral("G"),
                             QStringLiteral("2026-03-01 14:05:09")};
    const QVariantList nulls{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};

    QTest::newRow("update") << change(ChangeKind::Update, typed, loose);
    // Both lists are given on purpose: the decoded change keeps only the side that its kind uses,
    // and delivery must drop the other as well.
    QTest::newRow("insert drops what original holds") << change(ChangeKind::Insert, typed, loose);
    QTest::newRow("delete drops what current holds") << change(ChangeKind::Delete, loose, typed);
    QTest::newRow("nulls") << change(ChangeKind::Update, nulls, nulls);
    QTest::newRow("date in UTC") << change(
        ChangeKind::Insert, {},
        {1, 2, 3.0, QStringLiteral("E"), QDateTime(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC)});
    // Two values for five fields. The test only asks that both routes end alike, whatever they
    // decide.
    QTest::newRow("row shorter than its fields") << change(ChangeKind::Update, typed, {1, 2});
    QTest::newRow("smallint out of range")
        << change(ChangeKind::Insert, {}, {40000, 2, 3.0, QStringLiteral("E"), local});
    // The client's encoding refuses the infinite value before the server
    // could refuse the one out of range.
    QTest::newRow("first refusal wins")
        << change(ChangeKind::Update, {40000, 2, 3.0, QStringLiteral("E"), local},
                  {1, 2, qInf(), QStringLiteral("E"), local});
    // Everything but the missing name is valid, so the name alone decides the outcome.
    RowChange nameless = change(ChangeKind::Insert, {}, typed);
    nameless.fields[1].name.clear();
    QTest::newRow("field without a name") << nameless;
    RowChange negative =
        change(ChangeKind::Insert, {}, {40000, 2, 3.0, QStringLiteral("E"), local});
    // Now two things are wrong, this size and the value 40000, so the row shows which of them is
    // reported first.
    negative.fields[3].size = -1;
    QTest::newRow("field definitions before values") << negative;
}

// In-process applies get the change as the server would decode it, with the
// same refusals in the same order.
void TestWire::changeHandedOverAsItWouldDecode()
{
    QFETCH(RowChange, change);
    // Holds either a change or the text of a refusal; `error` is empty when the call succeeded.
    struct Outcome
    {
        RowChange change;
        QString error;
    };
    // Runs either route and catches its refusal, so both can be compared in the same way.
    const auto outcome = [](const std::function<RowChange()> &deliver) {
        try {
            return Outcome{deliver(), QString()};
        } catch (const RemoteError &e) {
            // The code is put in front of the message, so two refusals with the same words but
            // different codes do not match.
            return Outcome{{}, QStringLiteral("%1 %2").arg(int(e.code())).arg(e.message())};
        }
    };
    const Outcome decoded = outcome([&] { return wire::decodeChange(wire::encodeChange(change)); });
    const Outcome delivered = outcome([&] { return wire::deliverChange(change); });
    // Compared first. When both routes refuse, both changes are left at their defaults and the
    // checks below have nothing more to find.
    QCOMPARE(delivered.error, decoded.error);
    QCOMPARE(delivered.change.kind, decoded.change.kind);
    QCOMPARE(delivered.change.fields.size(), decoded.change.fields.size());
    for (const auto &rows :
         {std::pair(&RowChange::original, "original"), std::pair(&RowChange::current, "current")}) {
        // A pointer to member lets the same checks run on `original` and `current`; its name goes
        // into the failure message.
        const QVariantList &actual = delivered.change.*rows.first;
        const QVariantList &expected = decoded.change.*rows.first;
        // Has to hold before the loop, which reads both lists at the same index.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            QVERIFY2(actual[i].typeId() == expected[i].typeId() && actual[i] == expected[i],
                     qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(rows.second)).arg(i)));
            // Equality of date-times says nothing about their spec, so it is checked separately.
            if (expected[i].typeId() == QMetaType::QDateTime)
                QCOMPARE(actual[i].toDateTime().timeSpec(), expected[i].toDateTime().timeSpec());
        }
    }
}

// Method arguments have no field to declare their type, so the encoding itself must tell a date
// from a text and bytes from a list.
void TestWire::variantsOfMethodArguments()
{
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    // One argument each of list, text, null, boolean, float, date-time, bytes and map, the list
    // and the map with texts inside.
    const QVariantList args{QVariantList{QStringLiteral("\"VNmConce\",\"VNmBepro\"")},
                            QStringLiteral("ANA clave 1U"),
                            QVariant(),
                            true,
                            2.5,
                            when,
                            QByteArray("xy"),
                            QVariantMap{{QStringLiteral("autor"), QStringLiteral("ANA")}}};
    QJsonArray json;
    for (const QVariant &a : args)
        json.append(wire::encodeVariant(a));
    // Passing through text ensures that nothing but the JSON carries the types across.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    const QJsonArray back = QJsonDocument::fromJson(text).array();
    QCOMPARE(back.size(), args.size());
    for (qsizetype i = 0; i < args.size(); ++i)
        QCOMPARE(wire::decodeVariant(back[i]), args[i]);
    // JSON has a single kind of number, so a whole one must be turned back into an int and not
    // left as a float.
    QCOMPARE(wire::decodeVariant(QJsonValue(7)).typeId(), QMetaType::Int);
}

void TestWire::errorAnswerBecomesException()
{
    const QJsonObject answer =
        protocol::errorAnswer(ErrorCode::Conflict, QStringLiteral("El registro fue modificado"));
    QVERIFY(protocol::isError(answer));
    // Caught as the base exception, as code that knows nothing of remote calls would do; the
    // message has to be readable from there.
    try {
        protocol::throwIfError(answer);
        QFAIL("no error");
    } catch (const platform::core::Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("El registro fue modificado"));
        // A cast to a reference throws if the object is of another class, so this also checks that
        // the exception really is a RemoteError.
        QCOMPARE(dynamic_cast<const RemoteError &>(e).code(), ErrorCode::Conflict);
    }
    // A name this side does not know becomes Internal, so an unfamiliar code still gives an error
    // that can be handled.
    QCOMPARE(errorCodeFromName(QStringLiteral("algo_nuevo")), ErrorCode::Internal);
}

// An invalid QDateTime as the expected value marks a text that must not be read as a date.
void TestWire::dateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime morning(QDate(2026, 1, 5), QTime(8, 30, 0, 120), Qt::LocalTime);
    QTest::newRow("wire shape") << "2026-01-05T08:30:00.120" << morning;
    QTest::newRow("database shape, blank") << "2026-01-05 08:30:00.120" << morning;
    QTest::newRow("no milliseconds")
        << "2026-01-05T08:30:00" << QDateTime(QDate(2026, 1, 5), QTime(8, 30), Qt::LocalTime);
    // The Z marks UTC, so the result is the same instant expressed in local time, not 08:30 on the
    // local clock.
    QTest::newRow("with a zone")
        << "2026-01-05T08:30:00.120Z"
        << QDateTime(QDate(2026, 1, 5), QTime(8, 30, 0, 120), Qt::UTC).toLocalTime();
    // The shape is right but the day does not exist; it must not roll over into March.
    QTest::newRow("no such day") << "2026-02-30T00:00:00.000" << QDateTime();
    QTest::newRow("letters") << "2026-0a-05T08:30:00.000" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

// Valid values are also written out and read again, so reading and writing have to agree to the
// millisecond.
void TestWire::dateText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime value = wire::dateTimeFromText(text);
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(value, expected);
        QCOMPARE(wire::dateTimeFromText(wire::dateTimeText(value)), expected);
    }
    // An invalid date-time is written as no text at all, the counterpart of reading an empty text.
    QCOMPARE(wire::dateTimeText(QDateTime()), QString());
}

void TestWire::manyDateTextsAsOneByOne_data()
{
    QTest::addColumn<QByteArray>("zone");
    // Summer time starting and ending at 02:00 and 03:00, at midnight (the
    // day's first hour missing), and no summer time at all.
    QTest::newRow("Madrid") << QByteArray("Europe/Madrid");
    QTest::newRow("Santiago") << QByteArray("America/Santiago");
    QTest::newRow("UTC") << QByteArray("UTC");
}

// Texts read one after another in a batch give what each gives alone, on
// the days the clock jumps (missing and repeated hours) and around them.
void TestWire::manyDateTextsAsOneByOne()
{
    QFETCH(QByteArray, zone);
    // Made first, because the meaning of the texts below depends on the local zone.
    const LocalZone local(zone);

    // An ordinary date, an impossible one, one with its own zone and a plain word come first, so
    // the batch meets failures and a zone before the long run of dates.
    QStringList texts{QStringLiteral("2026-01-05 08:30:00.120"),
                      QStringLiteral("2026-02-30 00:00:00"),
                      QStringLiteral("2026-01-05T08:30:00.120Z"), QStringLiteral("texto")};
    for (const QDate day : {QDate(2025, 3, 30), QDate(2025, 10, 26), QDate(2025, 4, 6),
                            QDate(2025, 9, 7), QDate(2025, 6, 1)}) {
        // 55 steps of half an hour for each day, from 22:30 the evening before to 01:30 the
        // morning after.
        for (int minutes = -90; minutes < 26 * 60; minutes += 30) {
            // UTC serves only as a calendar without jumps. The text carries no zone, so it also
            // names hours that the local clock skips.
            const QDateTime at = QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(minutes * 60);
            texts.append(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        }
    }
    // Blanks around the text come after the long run, when the batch has already read many dates
    // of the other shape.
    texts.append(QStringLiteral(" 2026-01-05 08:30:00 "));
    // Both readers live through the whole loop, so anything they keep from one text to the next is
    // put to the test; a fresh reader for each text would hide such errors.
    wire::LocalDateTimes batch;
    wire::LocalDateTimes bytes; // as a database gives them
    for (const QString &text : std::as_const(texts)) {
        const QDateTime alone = wire::dateTimeFromText(text);
        // Kept in a variable because the view passed below does not own the bytes and must not
        // outlive them.
        const QByteArray utf8 = text.toUtf8();
        // The same text goes to one reader as a QString and to the other as bytes; both must match
        // the single reading.
        for (const QDateTime &many : {batch.fromText(text), bytes.fromText(QByteArrayView(utf8))}) {
            QVERIFY2(many.isValid() == alone.isValid(), qPrintable(text));
            if (!alone.isValid())
                continue;
            QVERIFY2(many == alone, qPrintable(text));
            // Equality compares instants only, so the spec, the calendar date, the time of day and
            // the offset are each checked as well.
            QCOMPARE(many.timeSpec(), alone.timeSpec());
            QCOMPARE(many.date(), alone.date());
            QCOMPARE(many.time(), alone.time());
            QCOMPARE(many.offsetFromUtc(), alone.offsetFromUtc());
        }
    }
}

// Requests, answers and packets are read alike: a missing or mistyped member
// is refused as a bad request naming it.
void TestWire::malformedMember_data()
{
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");
    // Written without braces, so that the rows can close it as it stands or add a member first.
    const QString login =
        QStringLiteral(R"("session":"t","account":{"code":"ANA"},"companies":[])");
    QTest::newRow("login answer without its server")
        << "loginAnswer"
        << "{" + login + "}"
        << "Solicitud mal formada: falta el objeto «server».";
    // A member that is present with the wrong type is worded differently from a missing one: "debe
    // ser" here, "falta" above.
    QTest::newRow("login answer with a text for its server")
        << "loginAnswer"
        << "{" + login + R"(,"server":"x"})"
        << "Solicitud mal formada: «server» debe ser un objeto.";
    QTest::newRow("login answer without companies")
        << "loginAnswer"
        << R"({"session":"t","account":{"code":"A"},"server":{"guid":"g","name":"n"}})"
        << "Solicitud mal formada: falta la lista «companies».";
    // For a text the wording is the same in both cases: a number where a text belongs is reported
    // as the text missing.
    QTest::newRow("login request with a number for the user")
        << "loginRequest"
        << R"({"database":"","user":1,"password":"x"})"
        << "Solicitud mal formada: falta el texto «user».";
    QTest::newRow("call with an object for its arguments")
        << "callRequest"
        << R"({"session":"t","method":"m","args":{}})"
        << "Solicitud mal formada: «args» debe ser una lista.";
    // Packets are refused as "Datos mal formados", while requests and the other answers say
    // "Solicitud mal formada".
    QTest::newRow("fetch answer without its packet")
        << "fetchAnswer"
        << "{}"
        << "Datos mal formados: falta el objeto «packet».";
    // The fault lies two levels down, and the message names the inner member, not the packet.
    QTest::newRow("packet field without a name")
        << "fetchAnswer"
        << R"({"packet":{"fields":[{"type":"integer"}],"rows":[]}})"
        << "Datos mal formados: falta el texto «name».";
}

void TestWire::malformedMember()
{
    QFETCH(QString, decoder);
    QFETCH(QString, json);
    QFETCH(QString, message);
    // A document that cannot be parsed yields an empty object and no error, which is why the next
    // check is needed.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // Catches a typing mistake in a row's JSON, which would otherwise look like a missing member;
    // only the row that really means {} may be empty.
    QVERIFY(!object.isEmpty() || json == QLatin1String("{}"));
    // The decoder is chosen by name. Any name not listed falls through to decodeFetchAnswer, so a
    // row for another decoder needs its own branch.
    try {
        if (decoder == QLatin1String("loginAnswer"))
            protocol::decodeLoginAnswer(object);
        else if (decoder == QLatin1String("loginRequest"))
            protocol::decodeLoginRequest(object);
        else if (decoder == QLatin1String("callRequest"))
            protocol::decodeCallRequest(object);
        else
            protocol::decodeFetchAnswer(object);
        QFAIL("accepted");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::BadRequest);
        // The whole message is compared, so both the member's name and the wording are fixed.
        QCOMPARE(e.message(), message);
    }
}

// As in the transport tests, no display is needed, and the moc output follows the class it was
// made from.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
