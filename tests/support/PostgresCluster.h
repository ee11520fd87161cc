#pragma once

#include <QString>
#include <QTemporaryDir>

namespace appserver {
class Database;
}

// A throw-away PostgreSQL server of Debian's packages, started for the tests on a free loopback
// port with its data in a temporary folder (owned by the "postgres" user when the tests run as
// root, as the server refuses to run as root). Stopped and removed with the object.
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();

    // Empty when the server could not be started; why() says what failed.
    const QString &url() const { return url_; }
    const QString &why() const { return why_; }
    // Stops the server at once (its data stays), as a crash or a lost host would.
    void stop();

private:
    bool run(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

    QTemporaryDir dir_;
    QString bin_, data_, url_, why_;
    bool started_ = false;
};

// Leaves a database of the cluster as a new one: its public schema without a table.
void emptyPostgresSchema(appserver::Database &db);
