// Start-up, the menu month and the cost type, and loading the grid when the filter panel is left.

#include "approval/TfrmAprovCardMat.h"

#include "approval/DateTexts.h"
#include "clients/Cvr31700.h"
#include "host/Consiste.h"
#include "host/HostError.h"
#include "host/RunningCalls.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>

void TfrmAprovCardMat::FormCreate(QObject *sender)
{
    // Tells the catch block whether the per-branch adaptation is already done, so that a failure
    // in PreencheCombo does not run it a second time.
    bool adapted = false;
    try {
        TfrmRotiGeral::FormCreate(sender);
        netAprovCardMatr.setConnected(true); // stays connected until the close handler
        chMarcaTodos = 'N';
        boTemAcesso = rdmAprovCardMatr.verificaAcessoOper(Operador());
        if (!OperadorTemAcesso()) {
            dtsObservacao.setAutoEdit(false);
            dtsAprovCardMatr.setAutoEdit(false);
        }
        // Must come before PreencheCombo, which needs both the cost types listed in the combo and
        // the cdsParametros row that this call loads.
        const QString parameterText = readParameters();
        if (ModuFili())
            perBranchStartUp();
        adapted = true;
        PreencheCombo(cbbTipoCust, cdsParametros.FieldByName(QStringLiteral("CDTIPOCUSTO")).AsString(), parameterText);
    } catch (...) {
        // Per-branch mode never leaves the group and "Todas" open, whatever failed.
        if (!adapted && ModuFili())
            perBranchStartUp();
        throw;
    }
}

QString TfrmAprovCardMat::readParameters()
{
    ActiveShowAvi(MainForm(), 0);
    // Runs on success and on failure alike. The cost module is deleted before its connection is
    // closed, and the pointer is cleared so that it is not deleted twice.
    const auto cleanUp = qScopeGuard([this] {
        DeactiveShowAvi();
        if (dtmCustProd) {
            delete dtmCustProd;
            dtmCustProd = nullptr;
        }
        if (netCustProd.Connected())
            netCustProd.setConnected(false);
    });
    if (!netCustProd.Connected())
        netCustProd.setConnected(true);
    cbbTipoCust->clear();
    cbbTipoCust->addItems(ListaTipoCusto(netCustProd, dtmCustProd));
    cbbTipoCust->setCurrentIndex(-1); // nothing chosen until the branch's parameters choose
    const QVariant parameters = rdmAprovCardMatr.getParametros(FiliProc(), RetornaIdioma());
    // The reply has two shapes: a plain string is the server's error text, and a list holds the
    // parameters' packet followed by the text that FormCreate passes to PreencheCombo.
    if (parameters.metaType().id() == QMetaType::QString) {
        DeactiveShowAvi();
        throw host::HostError(parameters.toString());
    }
    const QVariantList list = parameters.toList();
    cdsParametros.setData(list[0].value<ds::DataPacket>());
    return list[1].toString();
}

void TfrmAprovCardMat::btpMesBeforePesq(QObject *, bool &)
{
    const QLocale locale;
    const QString format = approval::monthDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    vd_Filial();
    vd_Servico();
    ActiveShowAvi(MainForm(), 6, msgPadrao.Msg(QStringLiteral("V_Reg_Serv")));
    try {
        cdsMesCard.setData(rdmAprovCardMatr.getMesCardapio(medCdGrupo->text(), stListaFili, Operador(), stListaServ));
        ds::Field shown = cdsMesCard.FieldByName(QStringLiteral("DTMESCARD"));
        const ds::Field month = cdsMesCard.FieldByName(QStringLiteral("DTORDENA"));
        // DTMESCARD is display text, written here from the date in DTORDENA in the format derived
        // from the locale's short date.
        for (cdsMesCard.First(); !cdsMesCard.Eof(); cdsMesCard.Next()) {
            cdsMesCard.Edit();
            shown.setAsString(locale.toString(month.AsDateTime().date(), format));
            cdsMesCard.Post();
        }
        suggestMonth();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
}

// Moves the cursor to the latest month that is not after the current one. In May, with rows for
// March, June and May, March is taken first, June is skipped as later, and May replaces March, so
// row 2 is chosen and record 3 set. Of two rows in one month the first stays; if no row qualifies,
// the first row is suggested.
void TfrmAprovCardMat::suggestMonth()
{
    const QDate today = QDate::currentDate();
    const QDate current(today.year(), today.month(), 1);
    const int order = cdsMesCard.FieldIndex(QStringLiteral("DTORDENA"));
    int suggested = 0;
    QDate best;
    for (int row = 0; row < cdsMesCard.RecordCount(); ++row) {
        const QDate day = cdsMesCard.valueAt(row, order).toDateTime().date();
        const QDate month(day.year(), day.month(), 1);
        if (month > current || (best.isValid() && month <= best))
            continue;
        best = month;
        suggested = row;
    }
    cdsMesCard.setRecNo(suggested + 1);
}

void TfrmAprovCardMat::btpMesAfterPesq(QObject *)
{
    const QDate day = cdsMesCard.FieldByName(QStringLiteral("DTORDENA")).AsDateTime().date();
    // The day is brought to the first of the month at midnight, whatever day the chosen row
    // carries.
    depMesCard->SetDate(QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0)));
}

void TfrmAprovCardMat::cdsMesCardCalcFields(ds::ClientDataSet &dataSet)
{
    const QDate day = dataSet.FieldByName(QStringLiteral("DTORDENA")).AsDateTime().date();
    dataSet.FieldByName(QStringLiteral("NMMES")).setAsString(QLocale().monthName(day.month(), QLocale::LongFormat));
}

void TfrmAprovCardMat::depMesCardExit(QObject *)
{
    // Leaving the field does not itself demand a month; panTopExit does, by passing true.
    vd_Mes(false);
}

void TfrmAprovCardMat::vd_Mes(bool required)
{
    try {
        if (required && EmptyString(depMesCard->text()))
            MensErro(msgPadrao.Msg(QStringLiteral("MES_INF")), true);
        depMesCard->CheckValidDate();
    } catch (...) {
        // The focus goes back to the faulty field before the error travels on, so the caller still
        // stops and the operator lands where the correction is needed.
        depMesCard->setFocus();
        throw;
    }
}

void TfrmAprovCardMat::vd_TipoCusto()
{
    try {
        if (EmptyString(cbbTipoCust->currentText()))
            MensErro(msgPadrao.Msg(QStringLiteral("TIPOCUS_INF")), true);
    } catch (...) {
        cbbTipoCust->setFocus();
        throw;
    }
}

namespace {

// Whether the focus is inside `panel` now.
bool focusIn(const QWidget *panel)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && panel->isAncestorOf(focus);
}

} // namespace

// While a server call runs its caller may be reading the data sets (a confirm merges the
// observation once the call returns): the focus entering or leaving the panel meanwhile (a window
// activation) takes effect once the call has returned, if the focus is still where it went.
void TfrmAprovCardMat::panTopEnter(QObject *)
{
    // The handler calls itself again once idle and not at once, because closing the data sets now
    // would take them from under the code waiting for its reply.
    if (host::RunningCalls::count() > 0) {
        host::RunningCalls::whenIdle(this, [this] {
            if (focusIn(panTop))
                panTopEnter(panTop);
        });
        return;
    }
    cdsObservacao.Close();
    cdsAprovCardMatr.Close();
    // Both buttons stay off while the filter is being edited, as there are no rows to act on;
    // panGridEnter turns them on again.
    sbtConfirma->setEnabled(false);
    sbtCancela->setEnabled(false);
}

void TfrmAprovCardMat::panTopExit(QObject *)
{
    if (host::RunningCalls::count() > 0) {
        host::RunningCalls::whenIdle(this, [this] {
            // A grid that is already active when the calls end is not loaded a second time, which
            // would replace its rows and marks.
            if (!focusIn(panTop) && !cdsAprovCardMatr.Active())
                ui::guarded([this] { panTopExit(panTop); });
        });
        return;
    }
    ActiveShowAvi(MainForm(), 6, msgPadrao.Msg(QStringLiteral("V_Reg_Serv")));
    try {
        // The filters are checked before the server is asked; the first one that fails leaves
        // through the catch block, and the data sets stay closed.
        vd_Filial();
        vd_Mes(true);
        vd_Servico();
        vd_TipoCusto();
        const QVariantList reply =
            rdmAprovCardMatr.getDados(medCdGrupo->text(), stListaFili, stListaServ, depMesCard->GetDate(), Operador());
        // When the first element is not a data packet it is the server's message, and loading
        // stops before either data set is touched.
        if (reply[0].metaType() != QMetaType::fromType<ds::DataPacket>()) {
            DeactiveShowAvi();
            MensErro(reply[0].toString(), true);
        }
        cdsObservacao.setData(reply[0].value<ds::DataPacket>());
        // A null value means nothing has been stored since this load, so a changed observation
        // counts as unsent even when its text is now empty.
        observacaoGravada = QVariant();
        cdsAprovCardMatr.setData(reply[1].value<ds::DataPacket>());
        // One decision for every row until the next load: the first row's deadline.
        cdsAprovCardMatr.FieldByName(QStringLiteral("DSOBSAPROCARDMATR")).setReadOnly(currentRowDeadlinePassed());
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
}

void TfrmAprovCardMat::panGridEnter(QObject *)
{
    // An operator without access can look at the rows, but both buttons stay disabled.
    sbtConfirma->setEnabled(OperadorTemAcesso());
    sbtCancela->setEnabled(sbtConfirma->isEnabled());
}
