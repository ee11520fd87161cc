/*
 * Registers the host's local SQLite connection and fills its two branch tables one statement at a
 * time; the first failure ends the program through qFatal.
 */
#include "tests/support/LocalBranches.h"

#include "host/TADOIBQuery.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

void openLocalBranches(const QString &file)
{
    // Qt keeps the connection registered under this name after the local handle goes, so later
    // code finds it by the name alone.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", host::LocalDatabaseConnection);
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("local database: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    for (const char *sql : {"CREATE TABLE FILIAL (CDFILIAL TEXT, NMFILIAL TEXT)",
                            "CREATE TABLE FILIOPER (CDOPERADOR TEXT, CDFILIAL TEXT)",
                            "INSERT INTO FILIAL VALUES ('0003', 'Três'), ('0001', 'Um'), ('0002', 'Dois')",
                            "INSERT INTO FILIOPER VALUES ('MATRIZ', '0003'), ('MATRIZ', '0001'), ('OUTRO', '0002')"})
        if (!q.exec(sql))
            qFatal("local database: %s", qPrintable(q.lastError().text()));
}
