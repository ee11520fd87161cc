#include "tests/support/SlowLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

// One direction of one connection: what was read, each chunk with the time it reaches the other
// end, written there by a thread of its own when that time comes.
struct SlowLink::Direction {
    struct Chunk {
        Clock::time_point read, due;
        std::string bytes; // empty: the sender closed its side
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Chunk> chunks;
    Clock::time_point lineFree; // when the line has sent everything queued so far
    bool stopped = false;

    void stop()
    {
        const std::lock_guard lock(mutex);
        stopped = true;
        ready.notify_all();
    }
};

namespace {

int tcpSocket()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        throw std::runtime_error("no socket");
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The link stands for a line between two machines, which delivers on time whatever the ends are
// doing: its threads leave the cores the ends were confined to (a benchmark on one core), where
// they would wait for the ends' own work and deliver late, and wake when their time comes, not a
// timer slack later. Ends confined to no core leave nowhere to go: the threads stay.
void runBesideTheEnds(const cpu_set_t &ends)
{
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (!CPU_ISSET(core, &ends))
            CPU_SET(core, &others);
    ::pthread_setaffinity_np(::pthread_self(), sizeof others, &others); // refused when no such core exists
    ::prctl(PR_SET_TIMERSLACK, 1UL);
}

bool writeAll(int to, const std::string &bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(to, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

} // namespace

SlowLink::SlowLink(int targetPort, std::chrono::milliseconds oneWay, double bitsPerSecond)
    : target_(targetPort), oneWay_(oneWay), bitsPerSecond_(bitsPerSecond)
{
    listener_ = tcpSocket();
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(0);
    socklen_t size = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size) != 0)
        throw std::runtime_error("the slow link cannot listen");
    port_ = ntohs(a.sin_port);
    CPU_ZERO(&ends_);
    ::sched_getaffinity(0, sizeof ends_, &ends_);
    acceptor_ = std::thread([this] { acceptConnections(); });
}

SlowLink::~SlowLink()
{
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
        const std::lock_guard lock(mutex_);
        for (int s : sockets_)
            ::shutdown(s, SHUT_RDWR);
        for (const auto &d : directions_)
            d->stop();
    }
    for (std::thread &t : threads_)
        t.join();
    for (int s : sockets_)
        ::close(s);
    ::close(listener_);
}

void SlowLink::acceptConnections()
{
    runBesideTheEnds(ends_);
    while (!stopping_) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        carry(client);
    }
}

void SlowLink::carry(int client)
{
    const Clock::time_point opened = Clock::now();
    const int server = tcpSocket();
    const sockaddr_in a = loopback(target_);
    const bool connected = ::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    const std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    if (!connected) {
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    const int connection = ++connections_;
    const auto direction = [&](int from, int to, bool up, std::atomic<uint64_t> &count, Clock::time_point lineFree) {
        auto d = std::make_shared<Direction>();
        d->lineFree = lineFree;
        directions_.push_back(d);
        threads_.emplace_back([this, d, from, &count] { // reads and schedules
            runBesideTheEnds(ends_);
            std::string buffer(64 * 1024, '\0');
            for (;;) {
                const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
                const std::lock_guard l(d->mutex);
                const Clock::time_point now = Clock::now();
                if (n <= 0) {
                    d->chunks.push_back({now, std::max(now, d->lineFree) + oneWay_, {}});
                    d->ready.notify_all();
                    return;
                }
                count += uint64_t(n);
                const auto sending = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(n) * 8 / bitsPerSecond_));
                d->lineFree = std::max(now, d->lineFree) + sending;
                d->chunks.push_back({now, d->lineFree + oneWay_, buffer.substr(0, size_t(n))});
                d->ready.notify_all();
            }
        });
        threads_.emplace_back([this, d, to, connection, up] { // delivers when due
            runBesideTheEnds(ends_);
            std::unique_lock l(d->mutex);
            for (;;) {
                d->ready.wait(l, [&] { return d->stopped || !d->chunks.empty(); });
                if (d->stopped)
                    return;
                const Clock::time_point due = d->chunks.front().due;
                if (d->ready.wait_until(l, due, [&] { return d->stopped; }))
                    return;
                Direction::Chunk chunk = std::move(d->chunks.front());
                d->chunks.pop_front();
                l.unlock();
                const bool closed = chunk.bytes.empty();
                if (closed)
                    ::shutdown(to, SHUT_WR);
                else if (!writeAll(to, chunk.bytes))
                    return;
                else
                    delivered({connection, up, chunk.bytes.size(), chunk.read, chunk.due, Clock::now()});
                l.lock();
                if (closed)
                    return;
            }
        });
    };
    // The client's first bytes leave once the connection's opening has gone there and back.
    direction(client, server, true, up_, opened + 2 * oneWay_);
    direction(server, client, false, down_, opened);
}

void SlowLink::delivered(const Passage &passage)
{
    const std::lock_guard lock(mutex_);
    passages_.push_back(passage);
}

std::vector<SlowLink::Passage> SlowLink::passages() const
{
    const std::lock_guard lock(mutex_);
    return passages_;
}
