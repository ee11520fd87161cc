#pragma once

#include <QString>

class TfrmAprovCardMat;

// The approval unit's state and entry points, visible to the host by name.
extern "C" {
// The approval screen built by the last creating call of CriaLibCardFilial; meaningful only
// while boCriado is true, null once that window is destroyed.
extern TfrmAprovCardMat *frmAprovCardMat;
// True from the approval screen's creation until its close handler ran: the single-instance guard.
extern bool boCriado;
// Kept for the host; emptied when the package unloads.
extern QString stNrSequ;
}

namespace approval {

// Opens the approval screen: builds it when none exists, then shows it (brings it forward).
// Errors while building propagate and leave boCriado false.
void criaLibCardFilial();
void iniProc();

void initializeUnit();
void finalizeUnit();

} // namespace approval
