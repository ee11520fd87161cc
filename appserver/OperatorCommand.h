#pragma once

#include <QString>

namespace appserver {

// `appserver operator SUBCOMMAND …`: the operators' administration on the database that the
// server's own settings name (--config, --database, --postgres, APPSERVER_POSTGRES_URL,
// APPSERVER_POSTGRES_PASSWORD), through OperatorAdmin. Prints a refused change's reason in
// Portuguese and returns a non-zero status, having written nothing.
bool isOperatorCommand(int argc, char *argv[]);
int runOperatorCommand(int argc, char *argv[]);

// The paragraph of `appserver --help` that points to the command.
QString operatorCommandHelp();

} // namespace appserver
