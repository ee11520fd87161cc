#pragma once

#include "clients/AprovCardMatrClient.h"
#include "filters/FilterScreen.h"
#include "host/TADOIBQuery.h"
#include "host/TNetConnection.h"
#include "host/TfrmRotiGeral.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowTotals.h"
#include "platform/ui/DataSource.h"

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSplitter;
class TestApprovalGrid;
class TestApprovalRealServer;
class TestApprovalStartUp;
class TestApprovalScreen;
class TestConfirmCancel;
class TestFilterPanel;
class TestPendingWork;

namespace ui {
class DBGrid;
class FindBar;
class DBMemo;
class Panel;
struct GridColumn;
} // namespace ui

namespace host {
class TBtnPesquisa;
class TButtonFlat;
class TDateEditPlus;
} // namespace host

// The approval screen: the head office approves, or withdraws its approval of, the monthly menus
// that branches approved. A multi-document child of the host; at most one exists at a time
// (see Cli_qmv31500).
class TfrmAprovCardMat : public host::TfrmRotiGeral, public filters::FilterScreen {
    Q_OBJECT
public:
    // Builds the window from its layout and runs its start-up. Throws when the layout cannot be
    // built; an error inside the start-up is reported and the window exists all the same.
    explicit TfrmAprovCardMat(QWidget *parent = nullptr);
    ~TfrmAprovCardMat() override;

    // Controls of the layout.
    QLabel *lblGrupFili;
    QGroupBox *grbCardapio;
    host::TDateEditPlus *depMesCard;
    host::TBtnPesquisa *btpMes;
    QGroupBox *grbTipoCusto;
    QComboBox *cbbTipoCust;
    ui::Panel *panTop;
    ui::Panel *panGrid;
    ui::Panel *panObs;
    QSplitter *splAjuste;
    ui::Panel *panClient;
    QGroupBox *grbObs;
    ui::DBMemo *dbmObs;
    ui::DBGrid *dbgDados;
    QLabel *imgCheck;
    QLabel *imgUnC;
    host::TButtonFlat *sbtCancela;
    host::TButtonFlat *sbtImprimir;

    // Data sets and their data sources.
    ds::ClientDataSet cdsAprovCardMatr{"cdsAprovCardMatr"};
    ds::ClientDataSet cdsObservacao{"cdsObservacao"};
    ds::ClientDataSet cdsMesCard{"cdsMesCard"};
    ds::ClientDataSet cdsParametros{"cdsParametros"};
    ui::DataSource dtsMesCard, dtsAprovCardMatr, dtsObservacao, dtsParametros;

    // Connections to the approval module and to the cost-type module, and the approval
    // module's calls over the first.
    host::TNetConnection netAprovCardMatr;
    host::TNetConnection netCustProd;
    contracts::AprovCardMatrClient rdmAprovCardMatr{netAprovCardMatr};

    bool OperadorTemAcesso() const { return boTemAcesso; }

    void vd_AgrupFili();

protected:
    void onCreate() override { FormCreate(this); }
    void onClose(host::CloseAction &action) override { FormClose(this, action); }
    void onKeyDown(quint16 &key, Qt::KeyboardModifiers shift) override { FormKeyDown(this, key, shift); }

private:
    friend class ::TestApprovalScreen;
    friend class ::TestConfirmCancel;
    friend class ::TestApprovalGrid;
    friend class ::TestApprovalRealServer;
    friend class ::TestApprovalStartUp;
    friend class ::TestFilterPanel;
    friend class ::TestPendingWork;

    void bindControls();
    void bindGrid();
    void bindDataSets();
    void bindConnections();
    void bindPendingWork();

    void netAprovCardMatrBeforeConnect(host::TNetConnection &connection);
    void netCustProdBeforeConnect(host::TNetConnection &connection);

    // Start-up and loading (ApprovalStartUp.cpp).
    void FormCreate(QObject *sender);
    // The cost types into the combo and the branch's parameters, under the wait animation; the
    // cost-type connection and data module are released on every path. Returns the parameter text.
    QString readParameters();
    void btpMesBeforePesq(QObject *sender, bool &proceed);
    void btpMesAfterPesq(QObject *sender);
    // Puts the month lookup's rows on the current month when it has menus, else on the latest
    // month before it (on the first row when every month is later).
    void suggestMonth();
    void cdsMesCardCalcFields(ds::ClientDataSet &dataSet);
    void depMesCardExit(QObject *sender);
    // The month; `required`: an empty month is an error.
    void vd_Mes(bool required);
    void vd_TipoCusto();
    void panTopEnter(QObject *sender);
    void panTopExit(QObject *sender);
    // A filter control changed: with a grid loaded, the grid and the observation close as they
    // do when the focus enters the filter panel, so that what is sent is always what loaded them.
    void filterChanged();
    void panGridEnter(QObject *sender);
    void FormClose(QObject *sender, host::CloseAction &action);
    // Whether the grid or the general observation holds changes the server has not stored (an
    // observation sent with the last successful call does not count).
    bool hasUnsentChanges();
    // Writes an observation still in the grid's open cell editor into its row; whatever reads or
    // replaces the grid's rows runs it first.
    void commitGridEdit();
    void FormKeyDown(QObject *sender, quint16 &key, Qt::KeyboardModifiers shift);
    void sbtImprimirClick(QObject *sender);

    // The grid (ApprovalGrid.cpp).
    void cdsAprovCardMatrCalcFields(ds::ClientDataSet &dataSet);
    void cdsAprovCardMatrBeforeInsert(ds::ClientDataSet &dataSet);
    void dbgDadosDrawColumnCell(QObject *sender, const QRect &rect, int dataCol, const ui::GridColumn &column,
                                int state);
    void dbgDadosCellClick(const ui::GridColumn &column);
    void dbgDadosKeyDown(QObject *sender, quint16 &key, Qt::KeyboardModifiers shift);
    void dbgDadosTitleClick(const ui::GridColumn &column);
    void dbgDadosEnter(QObject *sender);
    void dbgDadosColEnter(QObject *sender);
    // Whether any row is marked; works on a copy, the grid never moves.
    bool servicoSelecionado() const;
    // Whether the approval deadline of the current row has passed (by the local calendar day; an
    // empty deadline, or no row at all, counts as passed).
    bool currentRowDeadlinePassed();
    // The same of the visible row at `row`, as the grid paints it.
    bool rowDeadlinePassed(int row);

    // The history of the current row's menu in a read-only window; a menu without any decision
    // recorded says so (ApprovalHistory.cpp).
    void showMenuHistory();
    // The grid's context menu at `pos` (of its viewport), on the row clicked.
    void dbgDadosContextMenu(const QPoint &pos);

    // Finding a row (ApprovalFind.cpp): Ctrl+F opens the find bar over the grid, whose text
    // findMenu looks for from the current row on (`direction` 0), after it (1) or before it (-1),
    // round the end; a row matches by its branch code's start, or a part of its branch or service
    // name, in any case.
    void bindFind();
    void openFind();
    bool findMenu(const QString &text, int direction);
    bool rowMatches(int row, const QString &text);

    // The status line (ApprovalStatusLine.cpp): the loaded month's counts, kept by menuTotals as
    // the grid's rows change, and the outcome of a decision.
    void bindStatusLine();
    void showMenuTotals();
    void showDecided(int decided, bool approving);

    // The contractual restriction check (ApprovalRestrictions.cpp).
    // Whether the menu of that branch service for the loaded month infringes its contract, as the
    // server judges it now.
    bool VerificaRestricoes(const QString &branch, const QString &service);
    // Whether any marked row is subject to the restriction check; works on a copy.
    bool restricaocardapio() const;
    // The question after a refused mark; Yes opens the restrictions screen for the row.
    void offerRestrictionsScreen(const QString &branch, const QString &service);

    // Confirming and cancelling approvals (ApprovalConfirmCancel.cpp). Both send the grid's and
    // the observation's whole packets; on failure the marks, the local stamps and the observation
    // stay as pending edits.
    void bindConfirmCancel();
    void sbtConfirmaClick(QObject *sender);
    void sbtCancelaClick(QObject *sender);
    void confirmarOperacao();
    void cancelarOperacao();
    // Whether the general observation has pending changes (a pending edit is posted first).
    bool observacaoInformada();
    // Completes (the menu month of a new observation) and posts a pending observation edit.
    void preencheDadosObs();
    // Stamps the marked rows of `rows` without a head-office approval with now and the operator.
    static void preencheDataLiberacao(ds::ClientDataSet &rows);
    // The grid's packet as a write sends it: the marked rows stamped by preencheDataLiberacao on
    // a copy, so that the grid never shows an approval the server has not stored.
    ds::DataPacket stampedGrid() const;
    // After a confirm or cancel of marked rows: tells how many of the rows marked in `sent` the
    // call decided (also in the status bar) and, for the others, which ones and why.
    void reportUndecided(const ds::DataPacket &sent, bool approving);
    // The "DATA_EXPIRADA" refusal, naming the marked menus still approved past their deadline.
    QString expiredRefusal() const;
    // Whether a marked row already has, or has not, a head-office approval; work on a copy.
    bool cardapioJaAprovado() const;
    bool cardapioJaCancelado() const;
    // The "Confirmação" question box with a text of the message table; returns a ModalResult.
    int perguntaConfirmacao(const QString &key, int buttons, int defaultButton = host::mbYes) const;
    // The observation-only path of confirm and cancel: asks `pergunta` with Yes, No and Cancel.
    // Cancel restores the loaded observation; Yes runs `grava` under the wait text `espera` and
    // merges the observation's change log. Returns false on No: the operation ends there.
    bool gravaSomenteObservacao(const QString &pergunta, const QString &espera, const std::function<void()> &grava);
    // The grid row the cursor is on, by its key, so that the position survives a new packet
    // holding the same row.
    struct GridPosition {
        QString branch, service;
        bool valid = false;
    };
    GridPosition posicaoGrade();
    void voltaPosicaoGrade(const GridPosition &position);

    // Notes the general observation as the call just returned stored it.
    void observacaoStored();
    // The general observation as the last successful call stored it (null before any).
    QVariant observacaoGravada;
    // The value the last mark-all click gave every row ("N" before the first).
    QChar chMarcaTodos = 'N';
    // Whether the operator may approve and revise menus.
    bool boTemAcesso = false;
    ui::FindBar *findBar = nullptr;
    // Declared after the data sets: released before them.
    std::unique_ptr<ds::RowTotals> menuTotals;
};
