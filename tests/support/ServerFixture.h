#pragma once

#include "appserver/AprovCardMatrModule.h"
#include "appserver/CustProdModule.h"
#include "appserver/Database.h"
#include "appserver/ReportModule.h"
#include "appserver/SessionStore.h"
#include "platform/rpc/RpcServer.h"

#include <QTemporaryDir>
#include <memory>

// The real application server in-process on a loopback port (in plain text unless an instance is
// started with TLS), over a fresh database: SQLite in a temporary folder, or the PostgreSQL
// database of `postgresUrl` (emptied first).
class ServerFixture {
public:
    explicit ServerFixture(const QString &postgresUrl = {});
    ~ServerFixture();

    appserver::Database &db() { return *db_; }
    appserver::AprovCardMatrModule &approval() { return approval_; }
    int port() const { return port_; }
    const rpc::ModuleRegistry &modules() const { return modules_; }
    QString sqliteFile() const { return dir_.filePath("server.sqlite"); }

    // Starts a second server instance on the same database; returns its port.
    int startAnotherInstance(const rpc::ServerSecurity &security = rpc::ServerSecurity::plainText(), int port = 0);
    // Starts another instance on the same database whose calls are each held `milliseconds`
    // before they run (logging in is not); returns its port.
    int startSlowInstance(int milliseconds);
    // The first instance and those started since, in order.
    rpc::RpcServer &instance(int index = 0) { return *servers_.at(index); }
    appserver::SessionStore &sessions() { return sessions_; }

    // Adds an operator with a password (hashed as the server stores it).
    void addOperator(const QString &code, const QString &name, bool access, const QString &password);

private:
    QTemporaryDir dir_;
    std::unique_ptr<appserver::Database> db_;
    rpc::ModuleRegistry modules_;
    appserver::AprovCardMatrModule approval_;
    appserver::CustProdModule costs_;
    appserver::ReportModule reports_;
    appserver::SessionStore sessions_;
    std::vector<std::unique_ptr<rpc::Authenticator>> delays_;
    std::vector<std::unique_ptr<rpc::RpcServer>> servers_;
    int port_ = 0;
};
