/*
 * Shows one menu's decisions in a grid that only displays them. The server's packet fills an
 * in-memory data set, a calculated column turns the action code into words, and a data source
 * carries the rows to the grid. The fields and the calculation handler are set before the packet
 * is loaded, so the rows find both in place.
 */
#include "approval/MenuHistoryWindow.h"

#include "contracts/AprovCardMatrContract.h"
#include "platform/ui/DBGrid.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace approval {

QString historyActionText(const QString &action)
{
    // Any code other than "A", an empty one included, reads as a cancelled approval.
    return action == QLatin1String("A") ? QStringLiteral("Aprovado") : QStringLiteral("Aprovação cancelada");
}

namespace {

QVector<ds::FieldDef> historyWindowFields()
{
    QVector<ds::FieldDef> fields = contracts::aprovCardMatr::historyFields();
    // Calculated, so its text comes from OnCalcFields and not from a column of the packet.
    fields << ds::FieldDef::text("DSACAO", 20).asCalculated();
    return fields;
}

} // namespace

MenuHistoryWindow::MenuHistoryWindow(QWidget *parent, const QString &menu, const ds::DataPacket &history)
    : QDialog(parent), grid_(new ui::DBGrid)
{
    // Closing deletes the window, so a pointer kept by a caller is invalid from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmHistoricoCardapio"));
    setWindowTitle(QStringLiteral("Histórico do cardápio %1").arg(menu));
    entries_.setFieldDefs(historyWindowFields());
    entries_.OnCalcFields = [](ds::ClientDataSet &set) {
        set.FieldByName(QStringLiteral("DSACAO"))
            .setAsString(historyActionText(set.FieldByName(QStringLiteral("IDACAO")).AsString()));
    };
    entries_.setData(history);
    source_.setAutoEdit(false);
    source_.setDataSet(&entries_);

    grid_->setObjectName(QStringLiteral("dbgHistorico"));
    grid_->setOptions(ui::dgTitles | ui::dgColumnResize | ui::dgColLines | ui::dgRowLines | ui::dgRowSelect |
                      ui::dgAlwaysShowSelection);
    grid_->setDataSource(&source_);
    grid_->setColumns({{QStringLiteral("DTACAO"), QStringLiteral("Data e hora"), 120},
                       {QStringLiteral("DSACAO"), QStringLiteral("Ação"), 130},
                       {QStringLiteral("CDOPERADOR"), QStringLiteral("Operador"), 80},
                       {QStringLiteral("NMOPERADOR"), QStringLiteral("Nome"), 170},
                       {QStringLiteral("DSOBSAPROCARDMATR"), QStringLiteral("Observação"), 260}});
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Fechar"));
    // Qt gives the Close button the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    resize(820, 300);
}

MenuHistoryWindow::~MenuHistoryWindow()
{
    source_.setDataSet(nullptr); // the grid goes after the data set it shows
}

} // namespace approval
