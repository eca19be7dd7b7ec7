#pragma once

#include "platform/core/export.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace appserver {

// How many client statements one account may have running at the same time
// in one server process, so that one account's long statements leave the
// workers to other users. A statement without a place waits for one
// without holding a worker (Router).
class VANDRA_EXPORT StatementGate final
{
public:
    explicit StatementGate(int perAccount) : m_perAccount(perAccount) {}

    // A place taken for one statement, given back with this object; empty
    // (false) when the account had none free.
    class Place final
    {
    public:
        Place(StatementGate &gate, const QString &account);
        ~Place();
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        explicit operator bool() const { return m_taken; }

    private:
        StatementGate &m_gate;
        QString m_account;
        bool m_taken = false;
    };

    bool hasRoom(const QString &account);
    int perAccount() const { return m_perAccount; }

private:
    bool enter(const QString &account);
    void leave(const QString &account);

    int m_perAccount;
    std::mutex m_mutex;
    QHash<QString, int> m_running;
};

} // namespace appserver
