#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

// A slow network link on loopback: a TCP forwarder that listens on a port of its own and carries
// each connection to `targetPort`, delaying every byte by `oneWay` in each direction and letting
// through no more than `bitsPerSecond` each way, as a branch office's line would. A connection's
// first bytes also wait for the round trip its opening takes on such a line. It counts the bytes
// each way and the connections. With no delay and no limit it only counts.
class SlowLink {
public:
    using Clock = std::chrono::steady_clock;
    // One read from one end carried to the other: when the link read it (the sender had just
    // sent it), when the line modelled would have delivered it, and when the link finished
    // writing it at the other end.
    struct Passage {
        int connection = 0; // from 1, in the order the connections were opened
        bool up = false;    // client to server
        size_t bytes = 0;
        Clock::time_point read, due, delivered;
    };

    SlowLink(int targetPort, std::chrono::milliseconds oneWay, double bitsPerSecond);
    ~SlowLink();
    SlowLink(const SlowLink &) = delete;
    SlowLink &operator=(const SlowLink &) = delete;

    int port() const { return port_; }
    uint64_t bytesUp() const { return up_; }     // client to server
    uint64_t bytesDown() const { return down_; } // server to client
    int connections() const { return connections_; }
    // Every passage delivered so far, in the order they were delivered.
    std::vector<Passage> passages() const;

private:
    struct Direction;

    void acceptConnections();
    void carry(int client);
    void delivered(const Passage &passage);

    const int target_;
    const std::chrono::milliseconds oneWay_;
    const double bitsPerSecond_;
    cpu_set_t ends_; // the cores the process that opened the link may run on
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> up_{0}, down_{0};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<Passage> passages_;
    std::vector<int> sockets_; // every socket opened, closed at the end
    std::vector<std::shared_ptr<Direction>> directions_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};
