/*
 * Runs application servers inside the test process over one fresh, migrated database. The
 * constructor opens the database, registers the three modules in one registry and starts the first
 * instance; instances started later share that registry and the same session store, and differ in
 * port, security or delay.
 */
#include "tests/support/ServerFixture.h"

#include "appserver/CallDelay.h"
#include "appserver/Passwords.h"
#include "appserver/Schema.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/Sql.h"

#include <QHash>

static std::unique_ptr<appserver::Database> openDatabase(const QTemporaryDir &dir, const QString &postgresUrl)
{
    appserver::DatabaseConfig config;
    config.sqliteFile = dir.filePath("server.sqlite");
    config.postgresUrl = postgresUrl;
    auto db = std::make_unique<appserver::Database>(config);
    // The SQLite file is new with each fixture's folder, but a PostgreSQL database outlives the
    // fixture: what an earlier run left must go before the migration.
    if (config.isPostgres())
        emptyPostgresSchema(*db);
    appserver::migrateSchema(*db);
    return db;
}

ServerFixture::ServerFixture(const QString &postgresUrl)
    : db_(openDatabase(dir_, postgresUrl)), approval_(*db_), costs_(*db_), reports_(*db_), sessions_(*db_)
{
    approval_.registerIn(modules_);
    costs_.registerIn(modules_);
    reports_.registerIn(modules_);
    // Comes after the registrations, so that no call can arrive before its module is registered.
    port_ = startAnotherInstance();
}

ServerFixture::~ServerFixture()
{
    // Members are destroyed only after this body, so the database, modules and sessions still
    // exist while the servers stop.
    for (auto &s : servers_)
        s->shutdown();
}

int ServerFixture::startAnotherInstance(const rpc::ServerSecurity &security, int port)
{
    servers_.push_back(std::make_unique<rpc::RpcServer>(modules_, sessions_));
    return servers_.back()->start("127.0.0.1", port, security);
}

int ServerFixture::startSlowInstance(int milliseconds)
{
    // Growing the vector moves the pointers, not the objects, so the reference given to the server
    // below stays valid.
    delays_.push_back(std::make_unique<appserver::DelayedSessions>(sessions_, milliseconds));
    servers_.push_back(std::make_unique<rpc::RpcServer>(modules_, *delays_.back()));
    return servers_.back()->start("127.0.0.1", 0, rpc::ServerSecurity::plainText());
}

// Hashing is slow by design: each password is hashed once per test process.
static QString hashOnce(const QString &password)
{
    static QHash<QString, QString> hashes;
    auto it = hashes.find(password);
    if (it == hashes.end())
        it = hashes.insert(password, appserver::hashPassword(password));
    return *it;
}

void ServerFixture::addOperator(const QString &code, const QString &name, bool access, const QString &password)
{
    sql(*db_, "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDACESSOAPROV, DSSENHAHASH) VALUES (?, ?, ?, ?)",
        {code, name, access ? "S" : "N", hashOnce(password)});
}
