/*
 * Records request descriptions in every RequestTally alive at that moment. Constructor and
 * destructor enter and remove the object in a process-wide list, and note() appends to each listed
 * tally. One mutex guards both the list and the tallies' own texts.
 */
#include "platform/remote/requesttally.h"

#include <QList>

#include <atomic>
#include <mutex>

namespace platform::remote {

namespace {

std::mutex &tallyLock()
{
    static std::mutex lock;
    return lock;
}

QList<RequestTally *> &liveTallies()
{
    static QList<RequestTally *> all;
    return all;
}

// Without a tally a request costs one load, not a lock.
std::atomic<int> &liveCount()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

RequestTally::RequestTally()
{
    const std::lock_guard<std::mutex> lock(tallyLock());
    liveTallies().append(this);
    liveCount().fetch_add(1);
}

RequestTally::~RequestTally()
{
    // Waits for a note() in progress, so that it cannot append to a tally already destroyed.
    const std::lock_guard<std::mutex> lock(tallyLock());
    liveTallies().removeOne(this);
    liveCount().fetch_sub(1);
}

qsizetype RequestTally::count() const
{
    const std::lock_guard<std::mutex> lock(tallyLock());
    return m_requests.size();
}

QStringList RequestTally::requests() const
{
    const std::lock_guard<std::mutex> lock(tallyLock());
    return m_requests;
}

void RequestTally::reset()
{
    const std::lock_guard<std::mutex> lock(tallyLock());
    m_requests.clear();
}

void RequestTally::note(const QString &what)
{
    // Only a shortcut: the list itself is read under the lock, so relaxed order is enough here.
    if (liveCount().load(std::memory_order_relaxed) == 0)
        return;
    const std::lock_guard<std::mutex> lock(tallyLock());
    for (RequestTally *tally : liveTallies())
        tally->m_requests.append(what);
}

} // namespace platform::remote
