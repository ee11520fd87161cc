#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"

#include <QDialog>

namespace ui {
class DBGrid;
}

namespace approval {

// A read-only window over one menu's decisions as the server's history holds them (packet
// `history`): date and time, action, operator code and name, row observation. Released when
// closed.
class MenuHistoryWindow : public QDialog {
    Q_OBJECT
public:
    // `menu` names the menu in the title ("0001/00001 Filial 0001 - Almoço").
    MenuHistoryWindow(QWidget *parent, const QString &menu, const ds::DataPacket &history);
    ~MenuHistoryWindow() override;

    ui::DBGrid *grid() const { return grid_; }
    ds::ClientDataSet &entries() { return entries_; }

private:
    ds::ClientDataSet entries_{"cdsHistorico"};
    ui::DataSource source_;
    ui::DBGrid *grid_;
};

// The action of a history entry as the window shows it: "Aprovado" or "Aprovação cancelada".
QString historyActionText(const QString &action);

} // namespace approval
