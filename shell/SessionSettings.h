#pragma once

#include <QString>
#include <QStringList>

// The host session's values: who is logged in, for which branch, and where the application
// server is. Read from the settings file, then overridden by command-line options.
struct SessionSettings {
    QString operatorCode;
    QString operatorName;
    QString branch;
    bool perBranch = false;
    QString language = QStringLiteral("pt_BR");
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 50051;
    QString openScreen;    // screen code to open at start, empty for none
    QString localDatabase; // the host's local database (SQLite file), opened read-only
    QString packageFolder; // where the screen packages are, empty for the shell's own (../lib/packages)

    // Reads the settings file (INI) and the options of `arguments`; throws std::runtime_error
    // with a usage text for an unknown option or a bad value.
    static SessionSettings load(const QStringList &arguments);
    static QString usage();
};
