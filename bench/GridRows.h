#pragma once

#include "DataPacket.h"

#include <string>

// A month of the large workload: 2,000 branches x 5 services = 10,000 rows of the approval
// grid's fields, every fourth one already approved by the head office. Approval stamps differ
// from row to row, as they do in real months.
ds::DataPacket approvalGridPacket(int rows = 10000);

// The rows of a packet as comma-separated text, one line per row: the size a plain text export
// of the same month would have.
std::string asCsv(const ds::DataPacket &packet);
