#pragma once

#include "Database.h"
#include "SettingsTable.h"

namespace appserver {

// The settings of the server, declared in one table: a new setting is one line of it.
settings::SettingsTable serverSettingsTable();

// The configuration file read when the command line names none (the installed one).
QString defaultConfigFile();

// The values the server runs with, checked.
struct ServerSettings {
    QString listenHost;
    int listenPort = 0;
    DatabaseConfig database;

    // Throws std::runtime_error with a text in Portuguese for a value the server cannot use.
    static ServerSettings from(const settings::SettingsTable &table);
};

} // namespace appserver
