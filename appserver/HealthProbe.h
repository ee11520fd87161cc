#pragma once

#include "appserver/Database.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace appserver {

// Tells the health service whether the database answers, so that a load balancer in front of
// several instances routes around one that has lost it: a probe at once, then one every
// `intervalMs` on a thread of its own, each reported to `report` (true: it answered).
class HealthProbe {
public:
    HealthProbe(DatabaseConfig config, std::function<void(bool answers)> report, int intervalMs = 2000);
    // Stops the probes; the last one reported stands.
    ~HealthProbe();
    HealthProbe(const HealthProbe &) = delete;
    HealthProbe &operator=(const HealthProbe &) = delete;

    // True when the schema can be read on a new connection (the one it opens is closed after):
    // a connection lost to a restarted PostgreSQL, or an SQLite file deleted under the server,
    // tells. An SQLite file that is not there is not made.
    static bool databaseAnswers(const DatabaseConfig &config);

private:
    void run();

    const DatabaseConfig config_;
    const std::function<void(bool)> report_;
    const int intervalMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace appserver
