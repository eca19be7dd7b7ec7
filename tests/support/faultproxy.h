#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>

// A TCP proxy on loopback that a test puts between a client and a server (or
// between a server and its database) and tells what to break. It knows
// nothing of what travels: an answer is whatever the far side sends after
// the near side has sent something. It needs no root and touches no other
// host: it listens on 127.0.0.1 and forwards to 127.0.0.1 only.
//
//   FaultProxy proxy(serverPort);
//   proxy.inject(FaultProxy::Fault::DropAnswer, 1);  // the next answer
//   ... client connects to proxy.port() ...
class FaultProxy final
{
public:
    enum class Fault {
        None,
        // Answers leave late, by delay().
        Delay,
        // The request reaches the far side; its answer never comes back:
        // the near connection is reset as the answer begins.
        DropAnswer,
        // Half of the answer's first bytes come back, then a reset.
        ResetMidAnswer,
        // Nothing moves either way on any connection, open or new (a
        // partition): bytes wait, as TCP's would, until the fault ends.
        Silent,
        // New connections are refused (nothing listens); open ones go on.
        Refuse,
    };

    // Forwards to 127.0.0.1:`targetPort`; listens on any free loopback port.
    explicit FaultProxy(quint16 targetPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    quint16 port() const;

    // From now on, the next `answers` answers meet `fault` (negative: every
    // answer until the next inject()); Silent and Refuse last until the
    // next inject(), whatever `answers` says. None ends any fault.
    void inject(Fault fault, int answers = -1);
    void setDelay(std::chrono::milliseconds delay);
    // Besides any injected fault, each answer is dropped with this
    // probability (0 to 1), from a generator seeded with `seed`.
    void setDropRate(double probability, quint32 seed = 1);
    // Resets every connection open now, both ways.
    void resetAll();

    // How many answers were dropped or reset so far (injected or random).
    int faultsDone() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
