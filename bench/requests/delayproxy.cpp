/*
 * Accepts TCP connections on a loopback port picked by the system and relays each one to the
 * target port, with a fixed delay in both directions. An acceptor thread opens a matching server
 * socket per client and joins the pair with two Pipes. Each Pipe runs a reader that stamps
 * incoming bytes with a due time and a writer that sends them when it comes. Teardown runs in
 * order: stop accepting, shut the sockets down to wake the threads, join them, then close the
 * descriptors.
 */
#include "bench/requests/delayproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int loopbackSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    // Without this, Nagle's algorithm could hold small writes back and add its own wait to the
    // configured delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One direction of a connection: what is read from `from` is written to
// `to` once its delay has passed, in order.
class Pipe final
{
public:
    Pipe(int from, int to, std::chrono::milliseconds delay)
        : m_from(from), m_to(to), m_delay(delay), m_reader([this] { read(); }),
          m_writer([this] { write(); })
    {
    }
    // Blocks until both threads return, so the sockets must have ended or been shut down first.
    ~Pipe()
    {
        m_reader.join();
        m_writer.join();
    }

private:
    void read()
    {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::recv(m_from, buffer.data(), buffer.size(), 0);
            const std::lock_guard<std::mutex> lock(m_lock);
            // Zero is the peer's orderly end and a negative value an error; both end this
            // direction.
            if (n <= 0) {
                m_ended = true;
                m_changed.notify_all();
                return;
            }
            // The due time counts from arrival, so delays overlap instead of adding up: with 50
            // ms, chunks read at 0 and 10 ms leave at 50 and 60 ms.
            m_chunks.push_back({Clock::now() + m_delay, std::string(buffer.data(), size_t(n))});
            m_changed.notify_all();
        }
    }
    void write()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_ended || !m_chunks.empty(); });
            // Empty here implies m_ended, so queued chunks go out before the end of stream is
            // passed on. Only the sending half closes; the opposite Pipe can go on.
            if (m_chunks.empty()) {
                ::shutdown(m_to, SHUT_WR);
                return;
            }
            const Chunk chunk = m_chunks.front();
            m_chunks.pop_front();
            // Released before sleeping, so the reader can keep stamping new chunks on arrival.
            lock.unlock();
            std::this_thread::sleep_until(chunk.due);
            size_t sent = 0;
            // send may take only part of the bytes; MSG_NOSIGNAL turns a closed peer into an error
            // return instead of a SIGPIPE.
            while (sent < chunk.bytes.size()) {
                const ssize_t n = ::send(m_to, chunk.bytes.data() + sent, chunk.bytes.size() - sent,
                                         MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
        }
    }

    struct Chunk
    {
        Clock::time_point due;
        std::string bytes;
    };
    int m_from;
    int m_to;
    std::chrono::milliseconds m_delay;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    bool m_ended = false;
    // The threads are declared last because members initialize in declaration order: the lock,
    // queue and flag must exist before either starts.
    std::thread m_reader;
    std::thread m_writer;
};

struct Connection
{
    // Pipe only borrows these descriptors; the proxy's destructor closes them.
    int client;
    int server;
    std::unique_ptr<Pipe> up;
    std::unique_ptr<Pipe> down;
};

} // namespace

struct DelayProxy::Private
{
    quint16 target = 0;
    std::chrono::milliseconds delay{0};
    int listening = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::vector<Connection> connections;
    std::thread acceptor;

    void accept()
    {
        for (;;) {
            const int client = ::accept(listening, nullptr, nullptr);
            if (client < 0 || stopping)
                return;
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const int server = loopbackSocket();
            const sockaddr_in address = loopback(target);
            if (::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) !=
                0) {
                ::close(client);
                ::close(server);
                continue;
            }
            const std::lock_guard<std::mutex> guard(lock);
            Connection c{client, server, nullptr, nullptr};
            c.up = std::make_unique<Pipe>(client, server, delay);
            c.down = std::make_unique<Pipe>(server, client, delay);
            connections.push_back(std::move(c));
        }
    }
};

DelayProxy::DelayProxy(quint16 targetPort, std::chrono::milliseconds oneWay)
    : d(std::make_unique<Private>())
{
    d->target = targetPort;
    d->delay = oneWay;
    d->listening = loopbackSocket();
    // Port 0 lets the system choose; getsockname then writes the chosen port into address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(d->listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(d->listening, 16) != 0 ||
        ::getsockname(d->listening, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("listen");
    d->port = ntohs(address.sin_port);
    // Started last, since accept() reads target, delay and listening without a lock.
    d->acceptor = std::thread([this] { d->accept(); });
}

DelayProxy::~DelayProxy()
{
    d->stopping = true;
    ::shutdown(d->listening, SHUT_RDWR);
    ::close(d->listening);
    // Once the acceptor has ended, no connection can be added during the loop below.
    d->acceptor.join();
    const std::lock_guard<std::mutex> guard(d->lock);
    for (Connection &c : d->connections) {
        ::shutdown(c.client, SHUT_RDWR);
        ::shutdown(c.server, SHUT_RDWR);
        // Resetting joins the threads before the descriptors close, so none can touch a reused
        // number.
        c.up.reset();
        c.down.reset();
        ::close(c.client);
        ::close(c.server);
    }
}

quint16 DelayProxy::port() const
{
    return d->port;
}
