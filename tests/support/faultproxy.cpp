/*
 * Relays TCP connections on loopback between a near and a far socket, from one background thread
 * that sleeps in poll(). Public calls change settings under a mutex and then write to an eventfd,
 * so the thread wakes and applies them on its next pass. Each pass reads the settings, resets or
 * changes the listener if asked, drops dead pairs, sends held answers that are due, then moves
 * whatever bytes are ready. Faults that break an answer are chosen when the first bytes come back
 * after a request; the other faults change what the thread listens to or polls.
 */
#include "tests/support/faultproxy.h"

#include <QRandomGenerator>

#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A close that the peer sees as a reset, not as the end of what was sent.
void reset(int fd)
{
    if (fd < 0)
        return;
    // Linger on with zero seconds makes close() discard unsent data and send RST instead of FIN.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

// Repeats send() until the whole buffer is taken, since one call may accept only part of it.
// MSG_NOSIGNAL turns a write to a closed peer into an error return; a SIGPIPE would by default end
// the whole test process.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

struct Chunk
{
    Clock::time_point due;
    std::string bytes;
};

// One relayed connection. It has no destructor, so moving it into the list closes nothing, and the
// descriptors must be released through close().
struct Pair
{
    int nearFd = -1;
    int farFd = -1;
    // The near side sent something the far side has not begun to answer.
    bool awaitingAnswer = false;
    std::deque<Chunk> late; // answers held back by a delay
    // Set by close() and not acted on at once: the pair stays in the list until run() removes it,
    // so loops and pointers over the list stay valid.
    bool dead = false;

    void close(bool hard)
    {
        if (hard) {
            reset(nearFd);
            reset(farFd);
        } else {
            ::close(nearFd);
            ::close(farFd);
        }
        nearFd = farFd = -1;
        dead = true;
    }
};

} // namespace

struct FaultProxy::Private
{
    quint16 target = 0;
    // Zero until the first successful listen(), then fixed, so that clients find the proxy at the
    // same port once Refuse ends.
    quint16 port = 0;
    int listener = -1;
    int wake = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> faultsDone{0};

    // What the test asked for, read by the proxy's thread.
    std::mutex lock;
    Fault fault = Fault::None;
    int budget = 0; // answers left to break; negative: all
    std::chrono::milliseconds delay{0};
    double dropRate = 0;
    // Used by the proxy's thread and reseeded by setDropRate(), so it is touched only under the
    // lock.
    QRandomGenerator random{1};
    bool resetRequested = false;

    // A list, because run() keeps pointers to its elements while accept() may append; a vector
    // could move them.
    std::list<Pair> pairs;

    void listen()
    {
        // With port 0 the kernel picks a free port, which is read back below. On failure the
        // listener stays -1, and run() tries again on a later pass.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in address = loopback(port);
        if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 128) != 0) {
            ::close(listener);
            listener = -1;
            return;
        }
        if (port != 0)
            return; // listening again where it listened before
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &size);
        port = ntohs(bound.sin_port);
    }

    void poke() const
    {
        // The eventfd adds up writes, so a poke sent before the thread reaches poll() is not lost:
        // poll() then returns at once. Several pokes may merge into one wake-up.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void accept()
    {
        const int nearFd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (nearFd < 0)
            return;
        const int farFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(target);
        if (::connect(farFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            // Nothing behind the proxy: the near side sees what it would.
            ::close(farFd);
            reset(nearFd);
            return;
        }
        // Without this, Nagle's algorithm could hold back small writes and add delays that no test
        // asked for.
        const int on = 1;
        ::setsockopt(nearFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(farFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Pair pair;
        pair.nearFd = nearFd;
        pair.farFd = farFd;
        pairs.push_back(std::move(pair));
    }

    // Whether the answer that begins now is to be broken, and how.
    Fault answerFault()
    {
        const std::lock_guard<std::mutex> guard(lock);
        // With a budget of 1, the first answer takes it to 0 and meets the fault; the next one
        // falls through to the random drop. A negative budget is never counted down.
        if ((fault == Fault::DropAnswer || fault == Fault::ResetMidAnswer) && budget != 0) {
            if (budget > 0)
                --budget;
            return fault;
        }
        // generateDouble() is below 1, so a rate of 1 drops every answer that gets here. This is
        // tested before Delay, so a delayed answer can be dropped too.
        if (dropRate > 0 && random.generateDouble() < dropRate)
            return Fault::DropAnswer;
        return fault == Fault::Delay ? Fault::Delay : Fault::None;
    }

    void fromNear(Pair &pair)
    {
        char buffer[65536];
        const ssize_t n = ::recv(pair.nearFd, buffer, sizeof buffer, 0);
        // The test of n comes first, so a negative count is never cast to a size. When the near
        // side ends, both sockets close and any held answers go unsent.
        if (n <= 0 || !writeAll(pair.farFd, buffer, size_t(n))) {
            pair.close(false);
            return;
        }
        pair.awaitingAnswer = true;
    }

    void fromFar(Pair &pair)
    {
        char buffer[65536];
        const ssize_t n = ::recv(pair.farFd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // What was held back still goes first.
            for (const Chunk &chunk : pair.late)
                writeAll(pair.nearFd, chunk.bytes.data(), chunk.bytes.size());
            pair.close(false);
            return;
        }
        Fault now = Fault::None;
        // Only the first bytes after a request count as the start of an answer. Two requests sent
        // before any reply therefore use up one unit of the budget, not two.
        if (pair.awaitingAnswer) {
            pair.awaitingAnswer = false;
            now = answerFault();
        } else {
            const std::lock_guard<std::mutex> guard(lock);
            now = fault == Fault::Delay ? Fault::Delay : Fault::None;
        }
        switch (now) {
        case Fault::DropAnswer:
            // Counted before the close, so a client that has seen the reset also finds it in
            // faultsDone().
            ++faultsDone;
            pair.close(true);
            return;
        case Fault::ResetMidAnswer:
            ++faultsDone;
            // Of 1001 bytes read, 500 are passed on; of a single byte, that byte, as half would
            // round to 0.
            writeAll(pair.nearFd, buffer, size_t(std::max<ssize_t>(1, n / 2)));
            pair.close(true);
            return;
        case Fault::Delay: {
            std::chrono::milliseconds wait;
            {
                const std::lock_guard<std::mutex> guard(lock);
                wait = delay;
            }
            // The due time is fixed here, so a later setDelay() does not move bytes already held.
            pair.late.push_back({Clock::now() + wait, std::string(buffer, size_t(n))});
            return;
        }
        default:
            break;
        }
        // The delay may have ended while older bytes still wait. Bytes arriving now must queue
        // behind them or the stream would be reordered: if the front is due in 400 ms, these wait
        // that long as well.
        if (!pair.late.empty()) {
            pair.late.push_back({Clock::now(), std::string(buffer, size_t(n))});
            return;
        }
        if (!writeAll(pair.nearFd, buffer, size_t(n)))
            pair.close(false);
    }

    // Sends the held answers that are due; the time until the next one.
    int sendDue()
    {
        int timeout = -1;
        const auto now = Clock::now();
        for (Pair &pair : pairs) {
            // Only the front is checked, which keeps the bytes in order. A failed write leaves the
            // chunk queued, but the pair is then dead and the loop ends.
            while (!pair.dead && !pair.late.empty() && pair.late.front().due <= now) {
                const Chunk &chunk = pair.late.front();
                if (!writeAll(pair.nearFd, chunk.bytes.data(), chunk.bytes.size()))
                    pair.close(false);
                else
                    pair.late.pop_front();
            }
            if (!pair.dead && !pair.late.empty()) {
                // The cast rounds down, so 0.4 ms would become 0 and poll() would spin; adding 1
                // makes it wait 1 ms. The smallest wait over all pairs is returned, or -1, meaning
                // no limit, when nothing is held.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      pair.late.front().due - now)
                                      .count() +
                                  1;
                timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
            }
        }
        return timeout;
    }

    void run()
    {
        while (!stopping.load()) {
            Fault current;
            bool resetNow;
            {
                const std::lock_guard<std::mutex> guard(lock);
                current = fault;
                // Taken and cleared in one step under the lock, so a request is served once and
                // one made later is kept for the next pass.
                resetNow = std::exchange(resetRequested, false);
            }
            if (resetNow) {
                for (Pair &pair : pairs)
                    pair.close(true);
            }
            // Closing the listener makes the kernel refuse new connections, while open pairs are
            // still polled below. Any other fault brings it back.
            if (current == Fault::Refuse && listener >= 0) {
                ::close(listener);
                listener = -1;
            } else if (current != Fault::Refuse && listener < 0) {
                listen();
            }
            // Must come before pointers to the pairs are collected, since it destroys elements.
            pairs.remove_if([](const Pair &pair) { return pair.dead; });

            const bool silent = current == Fault::Silent;
            const int timeout = silent ? -1 : sendDue();
            // The wake descriptor is always at index 0. When silent it is the only one polled, so
            // unread bytes and new connections wait in the kernel until a setting changes.
            std::vector<pollfd> fds{{wake, POLLIN, 0}};
            if (listener >= 0 && !silent)
                fds.push_back({listener, POLLIN, 0});
            std::vector<Pair *> order;
            if (!silent) {
                for (Pair &pair : pairs) {
                    if (pair.dead)
                        continue;
                    fds.push_back({pair.nearFd, POLLIN, 0});
                    fds.push_back({pair.farFd, POLLIN, 0});
                    order.push_back(&pair);
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                break;
            if (fds[0].revents) {
                uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
            }
            // Walks the array in the order it was filled: the listener if it was added, then near
            // and far for each pair. The condition must match the one used when filling, or every
            // later index would shift.
            size_t at = 1;
            if (listener >= 0 && !silent) {
                if (fds[at].revents & POLLIN)
                    accept();
                ++at;
            }
            for (Pair *pair : order) {
                const short nearEvents = fds[at++].revents;
                const short farEvents = fds[at++].revents;
                // Any event counts, not just POLLIN, so that recv() also reports hang-ups and
                // errors. fromNear() may close the pair, hence the second check of dead.
                if (!pair->dead && nearEvents)
                    fromNear(*pair);
                if (!pair->dead && farEvents)
                    fromFar(*pair);
            }
        }
        for (Pair &pair : pairs) {
            if (!pair.dead)
                pair.close(false);
        }
        if (listener >= 0)
            ::close(listener);
    }
};

FaultProxy::FaultProxy(quint16 targetPort) : d(std::make_unique<Private>())
{
    d->target = targetPort;
    d->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Done before the thread starts, so port() can be used as soon as the constructor returns.
    d->listen();
    d->thread = std::thread([this] { d->run(); });
}

FaultProxy::~FaultProxy()
{
    // The flag must be set before the poke, or the thread could wake, see no stop and sleep again.
    // The eventfd is closed only after the join, because the thread polls it until then.
    d->stopping.store(true);
    d->poke();
    d->thread.join();
    ::close(d->wake);
}

quint16 FaultProxy::port() const
{
    return d->port;
}

void FaultProxy::inject(Fault fault, int answers)
{
    {
        const std::lock_guard<std::mutex> guard(d->lock);
        d->fault = fault;
        d->budget = answers;
    }
    d->poke();
}

void FaultProxy::setDelay(std::chrono::milliseconds delay)
{
    {
        const std::lock_guard<std::mutex> guard(d->lock);
        d->delay = delay;
    }
    d->poke();
}

void FaultProxy::setDropRate(double probability, quint32 seed)
{
    {
        const std::lock_guard<std::mutex> guard(d->lock);
        d->dropRate = probability;
        d->random.seed(seed);
    }
    d->poke();
}

void FaultProxy::resetAll()
{
    {
        // Only leaves a request; the thread does the resets on its next pass, possibly after this
        // call has returned.
        const std::lock_guard<std::mutex> guard(d->lock);
        d->resetRequested = true;
    }
    d->poke();
}

int FaultProxy::faultsDone() const
{
    return d->faultsDone.load();
}
