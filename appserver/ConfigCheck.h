#pragma once

#include "appserver/ServerSettings.h"

#include <QStringList>

namespace appserver {

// What stands in the way of running with the settings, one Portuguese sentence per problem, each
// naming the file, folder or server at fault and what to do; empty when nothing does. The checks
// create and change nothing: the server runs them before it opens its database, and
// `--check-config` runs them all.

// The database: the SQLite file's folder takes new files and the file, when there, can be
// changed; or PostgreSQL answers and accepts the user, the password and the database.
QStringList databaseProblems(const DatabaseConfig &config);

// The channel: TLS or a plain text allowed (requireChannel); the certificate and key readable PEM
// files, the key the certificate's, the certificate valid today and naming the listen address
// (any name, for an address that listens on every interface).
QStringList channelProblems(const ServerSettings &settings);

} // namespace appserver
