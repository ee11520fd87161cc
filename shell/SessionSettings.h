#pragma once

#include "platform/rpc/ServerAddresses.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The host session's values: who is logged in, for which branch, where the application server
// is and where the screen packages are. Read from the installed defaults, then the user's
// settings file, then the environment, then the command line, each overriding the one before.
struct SessionSettings {
    QString operatorCode;
    QString operatorName;
    QString branch;
    bool perBranch = false;
    QString language;
    QString serverHost; // the first address of the server's instances
    int serverPort = 0;
    QVector<rpc::ServerAddress> otherServers; // the further instances on the same database, in order
    QString caFile;                           // PEM certificates of the authorities that sign the server's certificate
    bool insecure = false;                    // plain text to a server on this machine, asked for explicitly
    QString packageFolder;
    QString openScreen;       // screen code to open at start, empty for none
    QString localDatabase;    // the host's local database (SQLite file), opened read-only
    QString reportsFolder;    // the report definitions; by default the "reports" folder beside the shell
    bool checkConfig = false; // print configReport, check the files and folders, and stop
    QStringList configReport; // each file read and each setting with where its value came from

    // The settings files: the installed defaults and the user's own (--settings replaces it).
    struct Files {
        QString system;
        QString user;
    };
    static Files defaultFiles();

    // Throws std::runtime_error with a usage text for an unknown option, or a text naming the
    // file, variable or option of a bad value.
    static SessionSettings load(const QStringList &arguments, const Files &files = defaultFiles());
    // True when `arguments` ask for --check-config: decided before the application object is
    // made, since that check needs no display.
    static bool asksForCheck(const QStringList &arguments);
    static QString usage();
};
