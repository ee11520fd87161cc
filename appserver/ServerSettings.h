#pragma once

#include "appserver/Database.h"
#include "platform/rpc/ChannelSecurity.h"
#include "platform/settings/SettingsTable.h"

#include <QCommandLineOption>

namespace appserver {

// The settings of the server, declared in one table: a new setting is one line of it.
settings::SettingsTable serverSettingsTable();

// The configuration file read when the command line names none (the installed one).
QString defaultConfigFile();

// What `appserver --help` prints: the options (the settings' own, then `options`), where settings
// come from, every setting's file key and environment variable, how to set up TLS, what the log
// holds and what the health service answers.
QString serverHelpText(const settings::SettingsTable &table, const QList<QCommandLineOption> &options);

// The values the server runs with, checked.
struct ServerSettings {
    QString listenHost;
    int listenPort = 0;
    DatabaseConfig database;
    rpc::ServerSecurity security;
    int callDelayMs = 0; // every call of a session held this long first (demonstrations)

    // Throws std::runtime_error with a text in Portuguese for a value the server cannot use.
    static ServerSettings from(const settings::SettingsTable &table);
    // Throws std::runtime_error unless the settings name a certificate and its key, or plain
    // text (which the server then allows on a loopback address only).
    void requireChannel() const;
};

} // namespace appserver
