#pragma once

#include "platform/core/export.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace appserver {

// Slows down guessing passwords: failed sign-ons are counted per account
// code and per client address, and past a few of them every further attempt
// must wait a delay that doubles with each failure. A waiting attempt is
// answered at once, without checking its password, so guessing costs the
// server nothing. A successful sign-on clears its account's count; counts
// without a failure for a while are forgotten.
class VANDRA_EXPORT SignOnThrottle final
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        bool enabled = true;
        int freeFailuresPerAccount = 5;
        int freeFailuresPerAddress = 20;
        std::chrono::milliseconds firstDelay = std::chrono::seconds(1);
        std::chrono::milliseconds maxDelay = std::chrono::minutes(5);
        std::chrono::milliseconds forgetAfter = std::chrono::minutes(30);
    };

    explicit SignOnThrottle(Policy policy);

    // How long this attempt must still wait; zero: check it now.
    std::chrono::milliseconds wait(const QString &account, const QString &address);
    void failed(const QString &account, const QString &address);
    void succeeded(const QString &account);

    // "Demasiados intentos ...; espere N segundos ..."
    static QString refusal(std::chrono::milliseconds wait);

private:
    struct Count
    {
        int failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point until;
    };

    void count(QHash<QString, Count> &counts, const QString &key, int freeFailures,
               Clock::time_point now);
    void forgetOld(Clock::time_point now);

    Policy m_policy;
    std::mutex m_mutex;
    QHash<QString, Count> m_accounts;
    QHash<QString, Count> m_addresses;
};

} // namespace appserver
