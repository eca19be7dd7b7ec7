/*
 * Turns failed sign-ons into waiting times, kept in one table by account and one by address. A
 * caller asks wait before checking a password and reports the outcome through failed or succeeded;
 * failed trims full tables first, then counts in both. One mutex guards the two tables, and count
 * and forgetOld expect it to be held already. No timer clears old counts: they go only when a
 * later call comes upon them.
 */
#include "appserver/auth/signonthrottle.h"

#include "platform/core/plural.h"

#include <algorithm>

namespace appserver {

namespace {

// Beyond this many remembered keys, old ones are dropped first so that a
// flood of made-up codes cannot grow the tables without bound.
constexpr qsizetype kMaxKeys = 100000;

QString accountKey(const QString &account)
{
    return account.trimmed().toUpper();
}

} // namespace

SignOnThrottle::SignOnThrottle(Policy policy) : m_policy(policy) {}

std::chrono::milliseconds SignOnThrottle::wait(const QString &account, const QString &address)
{
    if (!m_policy.enabled)
        return {};
    std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    // Starting at now makes a deadline already past give zero, never a negative time; the later of
    // the two deadlines wins.
    Clock::time_point until = now;
    for (const auto &[counts, key] :
         {std::pair{&m_accounts, accountKey(account)}, std::pair{&m_addresses, address}}) {
        const auto it = counts->constFind(key);
        if (it != counts->cend())
            until = std::max(until, it->until);
    }
    return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

void SignOnThrottle::count(QHash<QString, Count> &counts, const QString &key, int freeFailures,
                           Clock::time_point now)
{
    Count &c = counts[key];
    if (c.failures > 0 && now - c.lastFailure > m_policy.forgetAfter)
        c = Count();
    ++c.failures;
    c.lastFailure = now;
    if (c.failures >= freeFailures) {
        // With the default policy an account's fifth failure costs 1 s, the sixth 2 s, the
        // thirteenth 256 s; the fourteenth would cost 512 s and is cut to 300 s. Bounding the
        // shift keeps the product from overflowing before that cut.
        const int doublings = std::min(c.failures - freeFailures, 30);
        const auto delay = std::min<std::chrono::milliseconds>(
            m_policy.maxDelay, m_policy.firstDelay * (qint64(1) << std::min(doublings, 20)));
        c.until = now + delay;
    }
}

void SignOnThrottle::failed(const QString &account, const QString &address)
{
    if (!m_policy.enabled)
        return;
    std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    forgetOld(now);
    count(m_accounts, accountKey(account), m_policy.freeFailuresPerAccount, now);
    count(m_addresses, address, m_policy.freeFailuresPerAddress, now);
}

void SignOnThrottle::succeeded(const QString &account)
{
    std::lock_guard lock(m_mutex);
    // The address keeps its count, so one good sign-on does not excuse failures on other accounts
    // from there.
    m_accounts.remove(accountKey(account));
}

void SignOnThrottle::forgetOld(Clock::time_point now)
{
    for (QHash<QString, Count> *counts : {&m_accounts, &m_addresses}) {
        if (counts->size() < kMaxKeys)
            continue;
        // Keys still waiting stay in both passes; the first also spares recent failures, under 3
        // minutes old by default.
        counts->removeIf([&](const auto &entry) {
            return entry.value().until <= now &&
                   now - entry.value().lastFailure > m_policy.forgetAfter / 10;
        });
        if (counts->size() >= kMaxKeys)
            counts->removeIf([&](const auto &entry) { return entry.value().until <= now; });
    }
}

QString SignOnThrottle::refusal(std::chrono::milliseconds wait)
{
    // Rounded up and at least 1: 1001 ms reads as 2 seconds.
    const qint64 seconds = std::max<qint64>(1, (wait.count() + 999) / 1000);
    return QStringLiteral("Demasiados intentos fallidos de inicio de sesión; espere %1 e intente "
                          "de nuevo.")
        .arg(platform::core::counted(seconds, QStringLiteral("segundo"),
                                     QStringLiteral("segundos")));
}

} // namespace appserver
