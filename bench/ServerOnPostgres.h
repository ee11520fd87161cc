#pragma once

// Stops the PostgreSQL benchmarks' servers and cluster, if they ran: before main() returns, while
// Qt's SQL drivers are still there for the server threads' connections.
void endPostgresWorld();
