// Packets in the compact binary form (docs/protocol.md, "Binary rows"): the
// server writes every value straight into one buffer, the client reads the
// rows from the bytes without a JSON document or a text per number. The
// reader trusts no count or length: each is checked against what is left.
#include "platform/remote/wire_p.h"

#include "platform/core/nullvalue.h"
#include "platform/remote/remoteerror.h"

#include <QJsonDocument>
#include <QMetaType>
#include <QStringDecoder>
#include <QStringEncoder>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace platform::remote::wire {

namespace {

static_assert(std::endian::native == std::endian::little, "the binary rows are little-endian");

constexpr char kMagic[4] = {'V', 'R', 'W', '\1'};
constexpr qsizetype kMaxFields = 4096;
constexpr quint8 kRequired = 1;

// 1970-01-01 as a Julian day, and the first and last moments of the years
// 1 to 9999 as local milliseconds from it.
constexpr qint64 kEpochDay = 2440588;
constexpr qint64 kMSecsPerDay = 86'400'000;
constexpr qint64 kFirstDay = 1721426; // 0001-01-01
constexpr qint64 kLastDay = 5373484;  // 9999-12-31
constexpr qint64 kMinStamp = (kFirstDay - kEpochDay) * kMSecsPerDay;
constexpr qint64 kMaxStamp = (kLastDay - kEpochDay + 1) * kMSecsPerDay - 1;

quint8 typeCode(FieldType type)
{
    return quint8(type);
}

bool typeFromCode(quint8 code, FieldType &type)
{
    if (code > quint8(FieldType::Blob))
        return false;
    type = FieldType(code);
    return true;
}

[[noreturn]] void cut()
{
    detail::malformed(QStringLiteral("el paquete binario termina antes de tiempo o declara más "
                                     "datos de los que trae"));
}

// One buffer written front to back; grows by doubling.
class Writer final
{
public:
    explicit Writer(qsizetype expected) { m_bytes.resize(std::max<qsizetype>(expected, 64)); }

    char *room(qsizetype n)
    {
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + n));
        char *at = m_bytes.data() + m_used;
        m_used += n;
        return at;
    }
    template <class T> void put(T value) { std::memcpy(room(sizeof value), &value, sizeof value); }
    void bytes(const char *data, qsizetype n)
    {
        put(quint32(n));
        if (n > 0)
            std::memcpy(room(n), data, size_t(n));
    }
    // UTF-8 with its length, encoded in place.
    void text(QStringView text)
    {
        const qsizetype lengthAt = m_used;
        room(sizeof(quint32));
        const qsizetype most = m_utf8.requiredSpace(text.size());
        char *start = room(most);
        const char *end = m_utf8.appendToBuffer(start, text);
        const qsizetype n = end - start;
        m_used -= most - n;
        const quint32 length = quint32(n);
        std::memcpy(m_bytes.data() + lengthAt, &length, sizeof length);
    }
    qsizetype used() const { return m_used; }
    char *at(qsizetype offset) { return m_bytes.data() + offset; }
    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_used = 0;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

qint64 localStamp(const QDateTime &value)
{
    return (value.date().toJulianDay() - kEpochDay) * kMSecsPerDay +
           value.time().msecsSinceStartOfDay();
}

// One value of a column, in its delivered form (inDeliveredForm).
void putValue(Writer &out, FieldType type, const QVariant &value)
{
    const void *data = value.constData();
    switch (type) {
    case FieldType::SmallInt:
        out.put(qint16(*static_cast<const int *>(data)));
        return;
    case FieldType::Integer:
        out.put(qint32(*static_cast<const int *>(data)));
        return;
    case FieldType::Float:
        out.put(*static_cast<const double *>(data));
        return;
    case FieldType::String:
    case FieldType::FixedChar:
        out.text(*static_cast<const QString *>(data));
        return;
    case FieldType::DateTime:
        out.put(localStamp(*static_cast<const QDateTime *>(data)));
        return;
    case FieldType::Blob: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(data);
        out.bytes(bytes.constData(), bytes.size());
        return;
    }
    case FieldType::Unknown: {
        const QByteArray text =
            QJsonDocument(QJsonArray{encodeVariant(value)}).toJson(QJsonDocument::Compact);
        out.bytes(text.constData(), text.size());
        return;
    }
    }
}

// Reads front to back; every read is checked against the end.
class Reader final
{
public:
    explicit Reader(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size())
    {
    }

    qsizetype left() const { return m_end - m_at; }
    const char *take(qsizetype n)
    {
        if (n < 0 || n > left())
            cut();
        const char *at = m_at;
        m_at += n;
        return at;
    }
    template <class T> T get()
    {
        T value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    QByteArrayView bytes()
    {
        const quint32 n = get<quint32>();
        return QByteArrayView(take(qsizetype(n)), qsizetype(n));
    }
    // The bytes that bytes() would read, left to be read.
    QByteArrayView peekBytes()
    {
        const char *at = m_at;
        const QByteArrayView next = bytes();
        m_at = at;
        return next;
    }
    void skipBytes() { bytes(); }
    QString text()
    {
        const QByteArrayView utf8 = bytes();
        QString text = m_utf8.decode(utf8);
        if (m_utf8.hasError())
            detail::malformed(QStringLiteral("un texto que no es UTF-8"));
        return text;
    }

private:
    const char *m_at;
    const char *m_end;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// The last text read in one column: rows often repeat a column's text (a
// state, a user), and the same bytes make the same string, shared.
struct LastText
{
    QByteArrayView utf8;
    QString text;
    bool any = false;
};

// Where the values read go: rows of values, as every reader of a packet
// takes them.
class RowsOut final
{
public:
    RowsOut(DataPacket &packet, qsizetype fields, quint32 rows) : m_packet(packet), m_fields(fields)
    {
        m_packet.rows.reserve(qsizetype(rows));
    }
    void beginRow()
    {
        m_row = QVariantList();
        m_row.reserve(m_fields);
    }
    void null(qsizetype) { m_row.append(QVariant()); }
    void integer(qsizetype, int value) { m_row.append(value); }
    void real(qsizetype, double value) { m_row.append(value); }
    void text(qsizetype, const QString &value) { m_row.append(value); }
    void stamp(qsizetype, qint64 localMSecs) { m_row.append(m_dates.fromLocalMSecs(localMSecs)); }
    void bytes(qsizetype, QByteArrayView value)
    {
        m_row.append(QByteArray(value.data(), value.size()));
    }
    void value(qsizetype, const QVariant &value) { m_row.append(value); }
    void endRow() { m_packet.rows.append(std::move(m_row)); }

private:
    DataPacket &m_packet;
    qsizetype m_fields;
    QVariantList m_row;
    LocalDateTimes m_dates;
};

// The same, column by column (RowForm::Columns), without a QVariant per
// value: a stamp goes in as its instant where its day has one offset.
class ColumnsOut final
{
public:
    ColumnsOut(DataPacket &packet, qsizetype fields, qsizetype room)
        : m_rows(std::make_shared<ColumnRows>(int(fields), room))
    {
        packet.columns = m_rows;
    }
    void beginRow() {}
    void null(qsizetype i) { m_rows->appendNull(int(i)); }
    void integer(qsizetype i, int value) { m_rows->appendInt(int(i), value); }
    void real(qsizetype i, double value) { m_rows->appendDouble(int(i), value); }
    void text(qsizetype i, const QString &value) { m_rows->appendText(int(i), value); }
    void stamp(qsizetype i, qint64 localMSecs)
    {
        qint64 instant = 0;
        if (m_dates.instantFromLocalMSecs(localMSecs, instant))
            m_rows->appendStamp(int(i), instant);
        else
            m_rows->appendValue(int(i), m_dates.fromLocalMSecs(localMSecs));
    }
    void bytes(qsizetype i, QByteArrayView value)
    {
        m_rows->appendBytes(int(i), QByteArray(value.data(), value.size()));
    }
    void value(qsizetype i, const QVariant &value) { m_rows->appendValue(int(i), value); }
    void endRow() { m_rows->endRow(); }

private:
    std::shared_ptr<ColumnRows> m_rows;
    LocalDateTimes m_dates;
};

// A value of `unknown` type: compact JSON.
QVariant jsonValue(Reader &in, const FieldDef &field)
{
    const QByteArrayView text = in.bytes();
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        detail::malformed(QStringLiteral("el valor de «%1» no es un valor JSON").arg(field.name));
    return decodeVariant(doc.array().at(0));
}

// Reads the value of field `i` that is not null into `out`.
template <class Out>
void getValue(Reader &in, const FieldDef &field, qsizetype i, LastText &last, Out &out)
{
    switch (field.type) {
    case FieldType::SmallInt:
        out.integer(i, int(in.get<qint16>()));
        return;
    case FieldType::Integer:
        out.integer(i, int(in.get<qint32>()));
        return;
    case FieldType::Float: {
        const double d = in.get<double>();
        if (!std::isfinite(d))
            detail::invalidValue(field.type, field.name);
        out.real(i, d);
        return;
    }
    case FieldType::String:
    case FieldType::FixedChar: {
        const QByteArrayView utf8 = in.peekBytes();
        if (last.any && last.utf8.size() == utf8.size() &&
            std::memcmp(last.utf8.data(), utf8.data(), size_t(utf8.size())) == 0) {
            in.skipBytes();
        } else {
            last.text = in.text();
            last.utf8 = utf8;
            last.any = true;
        }
        out.text(i, last.text);
        return;
    }
    case FieldType::DateTime: {
        const qint64 stamp = in.get<qint64>();
        if (stamp < kMinStamp || stamp > kMaxStamp)
            detail::invalidValue(field.type, field.name);
        out.stamp(i, stamp);
        return;
    }
    case FieldType::Blob:
        out.bytes(i, in.bytes());
        return;
    case FieldType::Unknown:
        out.value(i, jsonValue(in, field));
        return;
    }
}

// The rows after the header, into `out`; the caller checked that `rows`
// masks fit in what is left.
template <class Out>
void getRows(Reader &in, const QList<FieldDef> &fieldList, quint32 rows, Out &out)
{
    const qsizetype n = fieldList.size();
    const qsizetype maskBytes = (n + 7) / 8;
    const FieldDef *fields = fieldList.constData();
    const quint8 lastMask = n % 8 == 0 ? 0xff : quint8((1u << (n % 8)) - 1);
    std::vector<LastText> last(static_cast<size_t>(n));
    for (quint32 r = 0; r < rows; ++r) {
        const auto *mask = reinterpret_cast<const quint8 *>(in.take(maskBytes));
        if (mask[maskBytes - 1] & ~lastMask)
            detail::malformed(QStringLiteral("marcas de valor nulo de más"));
        out.beginRow();
        for (qsizetype i = 0; i < n; ++i) {
            if (mask[i / 8] & (1u << (i % 8)))
                out.null(i);
            else
                getValue(in, fields[i], i, last[size_t(i)], out);
        }
        out.endRow();
    }
}

// One value as the rows' encoder writes any value: in its delivered form as
// it is, otherwise as the JSON answer would deliver it (refused as it would
// be). Whether it is null, for the row's mask.
bool putAny(Writer &out, const FieldDef &field, const QVariant &value)
{
    // Checked even in a packet marked delivered: what is read below depends
    // on the value's type being the one expected.
    if (inDeliveredForm(field.type, value) && field.type != FieldType::Unknown) {
        if (core::isNullValue(value))
            return true;
        putValue(out, field.type, value);
        return false;
    }
    const QVariant delivered =
        field.type == FieldType::Unknown && !core::isNullValue(value)
            ? value
            : decodeValue(field.type, encodeValue(field.type, value, field.name), field.name);
    if (core::isNullValue(delivered))
        return true;
    putValue(out, field.type, delivered);
    return false;
}

enum class Put { Written, Null, Other };

// Value `r` of typed column `c` written straight from its storage, where the
// storage holds it in the field's delivered form; Other where it does not
// (another kind, a value out of the type's range), for putAny to write.
Put putTyped(Writer &out, FieldType type, const ColumnRows &rows, qsizetype r, int c,
             LocalDateTimes &dates)
{
    const ColumnRows::Kind kind = rows.kind(c);
    if (kind == ColumnRows::Kind::Null)
        return Put::Null;
    if (kind == ColumnRows::Kind::Variant)
        return Put::Other;
    if (rows.typedNullAt(r, c))
        return Put::Null;
    switch (kind) {
    case ColumnRows::Kind::Int: {
        const qint32 n = rows.intAt(r, c);
        if (type == FieldType::Integer) {
            out.put(n);
            return Put::Written;
        }
        if (type == FieldType::SmallInt && n >= std::numeric_limits<qint16>::min() &&
            n <= std::numeric_limits<qint16>::max()) {
            out.put(qint16(n));
            return Put::Written;
        }
        return Put::Other;
    }
    case ColumnRows::Kind::Double: {
        const double d = rows.doubleAt(r, c);
        if (type != FieldType::Float || !std::isfinite(d))
            return Put::Other;
        out.put(d);
        return Put::Written;
    }
    case ColumnRows::Kind::Text:
        if (!isTextType(type))
            return Put::Other;
        out.text(rows.textAt(r, c));
        return Put::Written;
    case ColumnRows::Kind::Stamp: {
        if (type != FieldType::DateTime)
            return Put::Other;
        const qint64 local = dates.localMSecsOf(rows.stampAt(r, c));
        if (local < kMinStamp || local > kMaxStamp)
            return Put::Other;
        out.put(local);
        return Put::Written;
    }
    case ColumnRows::Kind::Bytes: {
        if (type != FieldType::Blob)
            return Put::Other;
        const QByteArray &bytes = rows.bytesAt(r, c);
        out.bytes(bytes.constData(), bytes.size());
        return Put::Written;
    }
    case ColumnRows::Kind::Null:
    case ColumnRows::Kind::Variant:
        break;
    }
    return Put::Other;
}

} // namespace

QByteArray encodePacketRows(const DataPacket &packet)
{
    const QList<FieldDef> &fields = packet.fields;
    const qsizetype n = fields.size();
    const qsizetype rowCount = packet.rowCount();
    if (n > kMaxFields)
        detail::malformed(QStringLiteral("un paquete de %1 campos").arg(n));
    if (n == 0 && rowCount != 0)
        detail::malformed(QStringLiteral("filas sin campos"));
    const ColumnRows *columns = packet.columns.get();
    if (columns && rowCount != 0 && columns->columnCount() != n)
        detail::wrongRowSize(columns->columnCount(), n);
    const qsizetype maskBytes = (n + 7) / 8;
    Writer out(64 + n * 24 + rowCount * (maskBytes + n * 8));
    std::memcpy(out.room(sizeof kMagic), kMagic, sizeof kMagic);
    out.put(quint16(n));
    for (const FieldDef &field : fields) {
        if (field.size < 0)
            detail::malformed(
                QStringLiteral("el tamaño del campo «%1» no es un entero").arg(field.name));
        const QByteArray name = field.name.toUtf8();
        if (name.isEmpty() || name.size() > std::numeric_limits<quint16>::max())
            detail::malformed(QStringLiteral("un campo sin nombre o con un nombre muy largo"));
        out.put(typeCode(field.type));
        out.put(quint8(field.required ? kRequired : 0));
        out.put(quint32(field.size));
        out.put(quint16(name.size()));
        std::memcpy(out.room(name.size()), name.constData(), size_t(name.size()));
    }
    if (rowCount > std::numeric_limits<quint32>::max())
        detail::malformed(QStringLiteral("demasiadas filas"));
    out.put(quint32(rowCount));
    LocalDateTimes dates;
    for (qsizetype r = 0; r < rowCount; ++r) {
        const QVariantList *row = columns ? nullptr : &packet.rows.at(r);
        if (row && row->size() != n)
            detail::wrongRowSize(row->size(), n);
        const qsizetype maskAt = out.used();
        std::memset(out.room(maskBytes), 0, size_t(maskBytes));
        for (qsizetype i = 0; i < n; ++i) {
            const FieldDef &field = fields.at(i);
            bool null = false;
            if (row) {
                null = putAny(out, field, row->at(i));
            } else {
                const Put put = putTyped(out, field.type, *columns, r, int(i), dates);
                null = put == Put::Null ||
                       (put == Put::Other && putAny(out, field, columns->value(r, int(i))));
            }
            if (null)
                *out.at(maskAt + i / 8) |= char(1 << (i % 8));
        }
    }
    return out.take();
}

DataPacket decodePacketRows(QByteArrayView bytes, RowForm form)
{
    Reader in(bytes);
    if (std::memcmp(in.take(sizeof kMagic), kMagic, sizeof kMagic) != 0)
        detail::malformed(QStringLiteral("el paquete binario no es de esta versión"));
    DataPacket packet;
    const qsizetype n = in.get<quint16>();
    if (n > kMaxFields)
        detail::malformed(QStringLiteral("un paquete de %1 campos").arg(n));
    packet.fields.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        FieldDef field;
        if (!typeFromCode(in.get<quint8>(), field.type))
            detail::malformed(QStringLiteral("un tipo de campo desconocido"));
        const quint8 flags = in.get<quint8>();
        if (flags & ~kRequired)
            detail::malformed(QStringLiteral("marcas de campo desconocidas"));
        field.required = flags & kRequired;
        const quint32 size = in.get<quint32>();
        if (size > quint32(std::numeric_limits<int>::max()))
            detail::malformed(QStringLiteral("el tamaño de un campo no es un entero"));
        field.size = int(size);
        const quint16 length = in.get<quint16>();
        const char *name = in.take(length);
        QStringDecoder utf8(QStringDecoder::Utf8);
        field.name = utf8.decode(QByteArrayView(name, length));
        if (utf8.hasError())
            detail::malformed(QStringLiteral("un texto que no es UTF-8"));
        if (field.name.isEmpty())
            detail::malformed(QStringLiteral("un campo sin nombre"));
        packet.fields.append(std::move(field));
    }
    const quint32 rows = in.get<quint32>();
    const qsizetype maskBytes = (n + 7) / 8;
    // Each row takes at least its mask of nulls: a count the bytes cannot
    // hold is a lie, refused before anything is made for it.
    if (n == 0 ? rows != 0 : qint64(rows) * maskBytes > in.left())
        cut();
    if (form == RowForm::Columns && n > 0) {
        // Room for the rows whose values are all there: a count that only
        // nulls fill takes no more memory than its bytes allow.
        ColumnsOut out(packet, n, std::min<qint64>(rows, in.left() / (maskBytes + n)));
        getRows(in, packet.fields, rows, out);
    } else {
        RowsOut out(packet, n, rows);
        getRows(in, packet.fields, rows, out);
    }
    if (in.left() != 0)
        detail::malformed(QStringLiteral("datos de más tras la última fila"));
    packet.delivered = true;
    return packet;
}

} // namespace platform::remote::wire
