#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QStringList>

namespace platform::remote {

// Counts the requests this process hands to a transport, whatever the
// client and the transport: each is one round trip to a server (a batch is
// one). What a user action costs over a slow link is this count, so tests
// and benchmarks read it around an action:
//
//   RequestTally tally;
//   window->open();
//   QVERIFY2(tally.count() <= 8, qPrintable(tally.requests().join(", ")));
//
// Tallies may overlap; each sees the requests made while it lives, from
// any thread.
class VANDRA_EXPORT RequestTally final
{
public:
    RequestTally();
    ~RequestTally();
    RequestTally(const RequestTally &) = delete;
    RequestTally &operator=(const RequestTally &) = delete;

    qsizetype count() const;
    // Each request as "fetch DtsPNmBepro", "apply DtsPNmParpu", "call
    // LeerNotas", "login", "batch 3"... oldest first.
    QStringList requests() const;
    // Starts counting afresh.
    void reset();

    // For the client: one request went out.
    static void note(const QString &what);

private:
    QStringList m_requests; // under the tallies' lock
};

} // namespace platform::remote
