#pragma once

#include "tests/support/PostgresCluster.h"

#include <QTest>
#include <memory>

// Storage tests run once per back end: the global data column "onPostgres", SQLite first.
inline void addBackEndRows()
{
    QTest::addColumn<bool>("onPostgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgres") << true;
}

// Starts the test program's cluster at its first use, so that a run on SQLite alone never starts
// one. False when PostgreSQL cannot run here; the cluster's why() says what failed.
inline bool postgresAvailable(std::unique_ptr<PostgresCluster> &cluster)
{
    if (!cluster)
        cluster = std::make_unique<PostgresCluster>();
    return !cluster->url().isEmpty();
}

// Whether the running test's global data row is PostgreSQL's.
inline bool onPostgresRow()
{
    QFETCH_GLOBAL(bool, onPostgres);
    return onPostgres;
}

// The database URL of the running test's row: the cluster's on PostgreSQL, empty (SQLite) otherwise.
inline QString rowDatabaseUrl(const std::unique_ptr<PostgresCluster> &cluster)
{
    return onPostgresRow() ? cluster->url() : QString();
}

// In a test's init(): skips the test when its row is PostgreSQL's and PostgreSQL cannot run here,
// naming what failed. A macro, since a skip returns from the test function that states it.
#define SKIP_UNLESS_ROW_BACK_END_RUNS(cluster)                                                                         \
    do {                                                                                                               \
        if (onPostgresRow() && !postgresAvailable(cluster))                                                            \
            QSKIP(qPrintable("PostgreSQL unavailable: " + (cluster)->why()));                                          \
    } while (false)
