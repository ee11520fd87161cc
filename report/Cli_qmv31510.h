#pragma once

class TfrmMatAprovCard;

extern "C" {
// The report screen built by the last call of CriaMatAprovCard; null once it is destroyed.
extern TfrmMatAprovCard *frmMatAprovCard;
}

namespace report {

// Builds a new report screen and shows it modally; returns when it has closed. Errors while
// building or showing it propagate.
void criaMatAprovCard();

void initializeUnit();
void finalizeUnit();

} // namespace report
