#pragma once

#include "PostgresCluster.h"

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
