// Finding a branch in the grid (Ctrl+F, or the grid's context menu): a branch code, or a part of
// a branch or service name, moves the cursor to the next row that matches; nothing is filtered or
// reordered.

#include "approval/TfrmAprovCardMat.h"

#include "platform/ui/DBGrid.h"
#include "platform/ui/FindBar.h"

void TfrmAprovCardMat::bindFind()
{
    findBar = new ui::FindBar(dbgDados);
    findBar->OnFind = [this](const QString &text, int direction) { return findMenu(text, direction); };
}

void TfrmAprovCardMat::openFind()
{
    if (cdsAprovCardMatr.Active())
        findBar->open();
}

bool TfrmAprovCardMat::rowMatches(int row, const QString &text)
{
    const auto field = [&](const char *name) {
        return cdsAprovCardMatr.valueAt(row, cdsAprovCardMatr.FieldIndex(QLatin1String(name))).toString();
    };
    return field("CDFILIAL").startsWith(text, Qt::CaseInsensitive) ||
           field("NMFILIAL").contains(text, Qt::CaseInsensitive) ||
           field("NMSERVICO").contains(text, Qt::CaseInsensitive);
}

bool TfrmAprovCardMat::findMenu(const QString &text, int direction)
{
    if (!cdsAprovCardMatr.Active() || cdsAprovCardMatr.IsEmpty())
        return false;
    const int rows = cdsAprovCardMatr.RecordCount();
    const int from = cdsAprovCardMatr.currentRow();
    // From the current row itself while typing; from the one after (or before) it on F3, round
    // the end to the current row again, so that a single match is found once more.
    for (int step = direction == 0 ? 0 : 1; step < rows + (direction == 0 ? 0 : 1); ++step) {
        const int row = ((from + (direction < 0 ? -step : step)) % rows + rows) % rows;
        if (rowMatches(row, text)) {
            commitGridEdit();
            cdsAprovCardMatr.setRecNo(row + 1);
            return true;
        }
    }
    return false;
}
