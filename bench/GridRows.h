#pragma once

#include "DataPacket.h"

// A month of the large workload: 2,000 branches x 5 services = 10,000 rows of the approval
// grid's fields, every fourth one already approved by the head office.
ds::DataPacket approvalGridPacket(int rows = 10000);
