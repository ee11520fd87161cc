/*
 * Probes the database on a timer thread and hands each result to a callback. The constructor makes
 * the first probe itself, so a result is reported before it returns.
 */
#include "appserver/HealthProbe.h"

#include "appserver/StatementRun.h"

#include <QFileInfo>

namespace appserver {

HealthProbe::HealthProbe(DatabaseConfig config, std::function<void(bool)> report, int intervalMs)
    : config_(std::move(config)), report_(std::move(report)), intervalMs_(intervalMs)
{
    report_(databaseAnswers(config_));
    thread_ = std::thread([this] { run(); });
}

HealthProbe::~HealthProbe()
{
    {
        // Set under the mutex so that run() cannot miss it between testing `stop_` and going to
        // sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool HealthProbe::databaseAnswers(const DatabaseConfig &config)
{
    if (!config.isPostgres() && !QFileInfo(config.sqliteFile).isFile())
        return false;
    try {
        const Database probe(config);
        StatementRun(probe, QStringLiteral("SELECT COUNT(*) FROM SCHEMA_MIGRATION")).next();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void HealthProbe::run()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stop_; })) {
        // Released while probing, so the destructor can set `stop_` meanwhile; its join still
        // waits for this probe.
        lock.unlock();
        report_(databaseAnswers(config_));
        lock.lock();
    }
}

} // namespace appserver
