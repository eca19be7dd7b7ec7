/*
 * Counts running statements per account under one mutex: a Place takes a slot when built and, if
 * it got one, gives it back when destroyed.
 */
#include "appserver/service/statementgate.h"

namespace appserver {

bool StatementGate::enter(const QString &account)
{
    std::lock_guard lock(m_mutex);
    int &running = m_running[account];
    // A refusal leaves no zero entry behind: with a limit of 2, it needs a count already at 2.
    if (m_perAccount > 0 && running >= m_perAccount)
        return false;
    ++running;
    return true;
}

void StatementGate::leave(const QString &account)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_running.find(account);
    if (it != m_running.end() && --*it <= 0)
        m_running.erase(it);
}

bool StatementGate::hasRoom(const QString &account)
{
    std::lock_guard lock(m_mutex);
    return m_perAccount <= 0 || m_running.value(account) < m_perAccount;
}

StatementGate::Place::Place(StatementGate &gate, const QString &account)
    : m_gate(gate), m_account(account), m_taken(gate.enter(account))
{
}

StatementGate::Place::~Place()
{
    if (m_taken)
        m_gate.leave(m_account);
}

} // namespace appserver
