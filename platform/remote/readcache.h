#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"
#include "platform/remote/protocol.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace platform::remote {

// The answers of a connection's reads, by provider, command text and
// parameters, so that a read repeated before anything changed (the name of
// a code looked up for row after row, keystroke after keystroke) is
// answered without a request. The owner forgets everything when the
// connection stores anything, the user refreshes or changes company: what
// another user changed is seen then, as the grid's rows are.
//
// Large answers are not kept (a reopen of a big list asks again), and the
// whole store is dropped once it holds too many values, so that it never
// grows with the rows a user walks through.
class VANDRA_EXPORT ReadCache final
{
public:
    std::optional<DataPacket> find(const protocol::FetchRequest &request) const;
    // `used`: a read made now, not one asked for ahead of its use.
    void keep(const protocol::FetchRequest &request, const DataPacket &packet, bool used = true);
    // Forgets the answer of one read, so that it is asked for again.
    void forget(const protocol::FetchRequest &request);
    void clear();
    bool isEmpty() const { return m_answers.isEmpty(); }

    // The reads kept that were used, those used last first, at most `count`.
    QList<protocol::FetchRequest> lastUsed(qsizetype count) const;

    // What tells two reads apart: the provider (letter case aside), the
    // command text and the parameters as they travel.
    static QString key(const protocol::FetchRequest &request);

    // Answers above this many values are not kept.
    static constexpr qsizetype kMaxAnswerValues = 20000;
    // The store is dropped when keeping one more would pass this.
    static constexpr qsizetype kMaxValues = 200000;

private:
    struct Kept
    {
        protocol::FetchRequest request;
        DataPacket packet;
        mutable quint64 used = 0; // 0: not used yet
    };

    QHash<QString, Kept> m_answers;
    qsizetype m_values = 0;
    mutable quint64 m_tick = 0;
};

} // namespace platform::remote
