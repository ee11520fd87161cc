// The history of the current row's menu (F8, or the grid's context menu): the decisions the
// server recorded on it, in a read-only window of their own. The context menu also finds a row.

#include "approval/TfrmAprovCardMat.h"

#include "approval/MenuHistoryWindow.h"
#include "host/HostServices.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"

#include <QMenu>
#include <QScopeGuard>

void TfrmAprovCardMat::showMenuHistory()
{
    if (!cdsAprovCardMatr.Active() || cdsAprovCardMatr.IsEmpty())
        return;
    // The codes and names come from the current row, so a caller that means another row must move
    // the cursor there first, as the context menu does.
    const QString branch = cdsAprovCardMatr.FieldByName(QStringLiteral("CDFILIAL")).AsString();
    const QString service = cdsAprovCardMatr.FieldByName(QStringLiteral("CDSERVFILI")).AsString();
    const QString menu = QStringLiteral("%1/%2 %3 - %4")
                             .arg(branch, service, cdsAprovCardMatr.FieldByName(QStringLiteral("NMFILIAL")).AsString(),
                                  cdsAprovCardMatr.FieldByName(QStringLiteral("NMSERVICO")).AsString());
    ds::DataPacket history;
    {
        // The inner block hides the animation as soon as the call ends or throws, before the
        // message or the window below appears.
        ActiveShowAvi(MainForm(), 6, QStringLiteral("Lendo o histórico do cardápio..."));
        const auto hide = qScopeGuard([] { DeactiveShowAvi(); });
        history = rdmAprovCardMatr.getHistoricoCardapio(branch, service, depMesCard->GetDate());
    }
    if (history.rowCount() == 0) {
        host::theHost().messageDlg(
            QStringLiteral("O cardápio %1 não tem aprovações nem cancelamentos registrados.").arg(menu),
            host::MsgDlgType::Information, host::mbOK, 0);
        return;
    }
    auto *window = new approval::MenuHistoryWindow(this, menu, history);
    window->show();
    window->activateWindow(); // the keys go to it: Escape closes it, not the screen
}

void TfrmAprovCardMat::dbgDadosContextMenu(const QPoint &pos)
{
    const QModelIndex clicked = dbgDados->indexAt(pos);
    if (!clicked.isValid())
        return;
    // The clicked cell becomes the current one before the menu opens, because showMenuHistory
    // reads the current row and findMenu searches from it.
    dbgDados->setCurrentIndex(clicked);
    QMenu menu(dbgDados);
    menu.setObjectName(QStringLiteral("mnuGrade"));
    QAction *find = menu.addAction(QStringLiteral("&Localizar"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction *history = menu.addAction(QStringLiteral("&Histórico do cardápio"));
    // These actions live as long as the open menu; with the menu closed, F8 is handled by
    // dbgDadosKeyDown.
    history->setShortcut(QKeySequence(Qt::Key_F8));
    QAction *chosen = menu.exec(dbgDados->viewport()->mapToGlobal(pos));
    // The history makes a server call that may throw, and an exception must not escape into Qt's
    // event loop. Closing the menu without a choice gives a null action, which matches neither
    // branch.
    if (chosen == history)
        ui::guarded([this] { showMenuHistory(); });
    else if (chosen == find)
        openFind();
}
