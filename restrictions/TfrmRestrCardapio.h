#pragma once

#include "clients/AprovCardMatrClient.h"
#include "host/TNetConnection.h"
#include "host/TfrmRotiGeral.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "restrictions/RestrictionParameters.h"

class QLabel;
class QLineEdit;

namespace ui {
class DBGrid;
}

// The restrictions screen: each contractual restriction of one branch, judged by the application
// server against the menu of one branch service in one month; what the contract allows, what
// the menu has, and whether it is infringed. A multi-document child of the host; one window per
// menu (see Cli_qmv28146). Read-only, the window shows the judgement made when it opened;
// otherwise its confirm button ("Recalcular") asks the server to judge again.
class TfrmRestrCardapio : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    // Builds the window from its layout; the judgement comes with calcula(). Throws when the layout
    // cannot be built.
    TfrmRestrCardapio(const restrictions::RestrictionParameters &parameters, QWidget *parent = nullptr);
    ~TfrmRestrCardapio() override;

    const restrictions::RestrictionParameters &parameters() const { return parameters_; }
    // Asks the server to judge the menu now and shows the answer. A failure (the server refuses a
    // branch that is not the operator's, or cannot be reached) raises, the window unchanged.
    void calcula();

    // Controls of the layout.
    QLineEdit *edtFilial;
    QLineEdit *edtServico;
    QLineEdit *edtMes;
    QLabel *lblSituacao;
    ui::DBGrid *dbgRestricoes;

    ds::ClientDataSet cdsRestricoes{"cdsRestricoes"};
    ui::DataSource dtsRestricoes;

    host::TNetConnection netAprovCardMatr;
    contracts::AprovCardMatrClient rdmAprovCardMatr{netAprovCardMatr};

protected:
    void onCreate() override { TfrmRotiGeral::FormCreate(this); }
    void onClose(host::CloseAction &action) override { FormClose(this, action); }
    void onKeyDown(quint16 &key, Qt::KeyboardModifiers shift) override { TfrmRotiGeral::FormKeyDown(this, key, shift); }

private:
    void FormClose(QObject *sender, host::CloseAction &action);
    void sbtConfirmaClick(QObject *sender);
    void cdsRestricoesCalcFields(ds::ClientDataSet &dataSet);

    void showSituation(const contracts::AprovCardMatrClient::RestrictionsEvaluation &evaluation);

    restrictions::RestrictionParameters parameters_;
};
