#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacket.h"

#include <string>

// A month of the large workload: 2,000 branches x 5 services = 10,000 rows of the approval
// grid's fields, every fourth one already approved by the head office. Approval stamps differ
// from row to row, as they do in real months.
ds::DataPacket approvalGridPacket(int rows = 10000);

// The grid as the approval screen sends it to confirmar with every row marked: each row marked in
// a post of its own, then each marked row without a head-office approval stamped with a time, the
// operator's code and name in another, as the screen's confirm does before the call.
ds::DataPacket markedForConfirm(const ds::DataPacket &grid, const QString &operatorCode, const QString &operatorName);

// The rows of a packet as comma-separated text, one line per row: the size a plain text export
// of the same month would have.
std::string asCsv(const ds::DataPacket &packet);

// Stand-in for the approval screen's calculated texts: the same kind of work per row (two date
// formats).
void approvalCalcTexts(ds::ClientDataSet &set);

// The approval grid's columns as the screen shows them.
extern const char *const approvalGridColumns;
