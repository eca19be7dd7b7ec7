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

QVariant getValue(Reader &in, const FieldDef &field, LocalDateTimes &dates)
{
    switch (field.type) {
    case FieldType::SmallInt:
        return int(in.get<qint16>());
    case FieldType::Integer:
        return int(in.get<qint32>());
    case FieldType::Float: {
        const double d = in.get<double>();
        if (!std::isfinite(d))
            detail::invalidValue(field.type, field.name);
        return d;
    }
    case FieldType::String:
    case FieldType::FixedChar:
        return in.text();
    case FieldType::DateTime: {
        const qint64 stamp = in.get<qint64>();
        if (stamp < kMinStamp || stamp > kMaxStamp)
            detail::invalidValue(field.type, field.name);
        return dates.fromLocalMSecs(stamp);
    }
    case FieldType::Blob: {
        const QByteArrayView bytes = in.bytes();
        return QByteArray(bytes.data(), bytes.size());
    }
    case FieldType::Unknown: {
        const QByteArrayView text = in.bytes();
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
            detail::malformed(
                QStringLiteral("el valor de «%1» no es un valor JSON").arg(field.name));
        return decodeVariant(doc.array().at(0));
    }
    }
    return QVariant();
}

} // namespace

QByteArray encodePacketRows(const DataPacket &packet)
{
    const QList<FieldDef> &fields = packet.fields;
    const qsizetype n = fields.size();
    if (n > kMaxFields)
        detail::malformed(QStringLiteral("un paquete de %1 campos").arg(n));
    if (n == 0 && !packet.rows.isEmpty())
        detail::malformed(QStringLiteral("filas sin campos"));
    const qsizetype maskBytes = (n + 7) / 8;
    Writer out(64 + n * 24 + packet.rows.size() * (maskBytes + n * 8));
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
    if (packet.rows.size() > std::numeric_limits<quint32>::max())
        detail::malformed(QStringLiteral("demasiadas filas"));
    out.put(quint32(packet.rows.size()));
    for (const QVariantList &row : packet.rows) {
        if (row.size() != n)
            detail::wrongRowSize(row.size(), n);
        const qsizetype maskAt = out.used();
        std::memset(out.room(maskBytes), 0, size_t(maskBytes));
        for (qsizetype i = 0; i < n; ++i) {
            const FieldDef &field = fields.at(i);
            const QVariant &value = row.at(i);
            // Checked even in a packet marked delivered: what is read below
            // depends on the value's type being the one expected.
            if (inDeliveredForm(field.type, value) && field.type != FieldType::Unknown) {
                if (core::isNullValue(value)) {
                    *out.at(maskAt + i / 8) |= char(1 << (i % 8));
                    continue;
                }
                putValue(out, field.type, value);
                continue;
            }
            // What the JSON answer would deliver, refused as it would be.
            const QVariant delivered =
                field.type == FieldType::Unknown && !core::isNullValue(value)
                    ? value
                    : decodeValue(field.type, encodeValue(field.type, value, field.name),
                                  field.name);
            if (core::isNullValue(delivered)) {
                *out.at(maskAt + i / 8) |= char(1 << (i % 8));
                continue;
            }
            putValue(out, field.type, delivered);
        }
    }
    return out.take();
}

DataPacket decodePacketRows(QByteArrayView bytes)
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
    packet.rows.reserve(qsizetype(rows));
    LocalDateTimes dates;
    const FieldDef *fields = packet.fields.constData();
    const quint8 lastMask = n % 8 == 0 ? 0xff : quint8((1u << (n % 8)) - 1);
    for (quint32 r = 0; r < rows; ++r) {
        const auto *mask = reinterpret_cast<const quint8 *>(in.take(maskBytes));
        if (mask[maskBytes - 1] & ~lastMask)
            detail::malformed(QStringLiteral("marcas de valor nulo de más"));
        QVariantList row;
        row.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            if (mask[i / 8] & (1u << (i % 8)))
                row.append(QVariant());
            else
                row.append(getValue(in, fields[i], dates));
        }
        packet.rows.append(std::move(row));
    }
    if (in.left() != 0)
        detail::malformed(QStringLiteral("datos de más tras la última fila"));
    packet.delivered = true;
    return packet;
}

} // namespace platform::remote::wire
