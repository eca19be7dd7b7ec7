/*
 * Keeps fetched packets in a hash under a text key and tracks their total size in m_values, which
 * keep(), forget() and clear() have to adjust together with m_answers. A rising m_tick stamps each
 * use, and lastUsed() sorts by it.
 */
#include "platform/remote/readcache.h"

#include "platform/remote/protocol.h"
#include "platform/remote/wire.h"

#include <QJsonDocument>

#include <algorithm>

namespace platform::remote {

namespace {

qsizetype valueCount(const DataPacket &packet)
{
    // 100 rows of 12 fields count as 1200. An empty packet counts as 1, so that even empty answers
    // fill the store and it cannot grow without end.
    return qMax<qsizetype>(1, packet.rowCount() * qMax<qsizetype>(1, packet.fields.size()));
}

} // namespace

QString ReadCache::key(const protocol::FetchRequest &request)
{
    const QByteArray params =
        QJsonDocument(wire::encodeParams(request.params)).toJson(QJsonDocument::Compact);
    return request.provider.toLower() + QChar(0x1f) + request.commandText + QChar(0x1f) +
           QString::fromUtf8(params);
}

std::optional<DataPacket> ReadCache::find(const protocol::FetchRequest &request) const
{
    if (m_answers.isEmpty())
        return std::nullopt;
    const auto found = m_answers.constFind(key(request));
    if (found == m_answers.constEnd())
        return std::nullopt;
    found->used = ++m_tick;
    return found->packet;
}

void ReadCache::keep(const protocol::FetchRequest &request, const DataPacket &packet, bool used)
{
    const qsizetype values = valueCount(packet);
    if (values > kMaxAnswerValues)
        return;
    const QString k = key(request);
    const auto old = m_answers.constFind(k);
    // The replaced answer is subtracted first, so it is not counted twice. With 195000 values
    // left, 8000 more would make 203000: everything goes and the new answer starts at 8000.
    if (old != m_answers.constEnd())
        m_values -= valueCount(old->packet);
    if (m_values + values > kMaxValues)
        clear();
    m_answers.insert(k, Kept{request, packet, used ? ++m_tick : 0});
    m_values += values;
}

void ReadCache::forget(const protocol::FetchRequest &request)
{
    const auto found = m_answers.constFind(key(request));
    if (found == m_answers.constEnd())
        return;
    m_values -= valueCount(found->packet);
    m_answers.erase(found);
}

void ReadCache::clear()
{
    m_answers.clear();
    m_values = 0;
}

QList<protocol::FetchRequest> ReadCache::lastUsed(qsizetype count) const
{
    QList<const Kept *> all;
    all.reserve(m_answers.size());
    // Stamp 0 marks answers fetched ahead and not yet found, which are left out.
    for (const Kept &kept : m_answers) {
        if (kept.used > 0)
            all.append(&kept);
    }
    std::sort(all.begin(), all.end(),
              [](const Kept *a, const Kept *b) { return a->used > b->used; });
    QList<protocol::FetchRequest> reads;
    for (qsizetype i = 0; i < all.size() && i < count; ++i)
        reads.append(all.at(i)->request);
    return reads;
}

} // namespace platform::remote
