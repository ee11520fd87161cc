#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace appserver {

class Database;

// One versioned change of the schema: its statements run in one transaction.
struct Migration {
    int version;
    QString name;
    QStringList statements;
};

// Reads a migration from its file name ("0002_history.sql") and text; throws on a bad name.
Migration parseMigration(const QString &fileName, const QString &text);

// The migrations this server carries, in version order.
std::vector<Migration> builtInMigrations();

// The last migration the database records, 0 for a database that records none.
int schemaVersion(const Database &db);

// Brings the database to the last of `migrations` (numbered 1, 2, … without a gap), each one
// newer than the database's version in a transaction of its own, recorded in the same
// transaction. Refuses a database newer than the last migration. Several servers may start at
// once on one database: each migration is applied by one of them. Returns the version reached.
int migrateSchema(const Database &db, const std::vector<Migration> &migrations = builtInMigrations());

} // namespace appserver
