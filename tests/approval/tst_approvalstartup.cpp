/*
 * Tests what the approval screen asks the server when it opens, when the month lookup is used and
 * when the focus leaves the filter panel, and how it reacts to refusals and unexpected answers.
 * The scripted server replies through two functions set in init(), one for the start-up calls and
 * one for the later ones. Both read the fields access, parameters and dados at the moment of the
 * call, so a test shapes an answer by changing a field before the step that triggers it. Tests
 * call open() themselves, after their answers are in place.
 */
#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "clients/Cvr31700.h"
#include "contracts/AprovCardMatrContract.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Panel.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ZoneAwayFromUtc.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

using contracts::aprovCardMatr::gridFields;
using contracts::aprovCardMatr::monthFields;
using contracts::aprovCardMatr::observationFields;

class TestApprovalStartUp : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHost> h;
    std::unique_ptr<ScriptedServer> server;
    TfrmAprovCardMat *frm = nullptr;
    // The answer to verificaAcessoOper, held as a variant so that a test can also send a list or a
    // text where a Boolean is expected.
    QVariant access = true;
    // While this is invalid, getParametros gets the default answer of the scripted server.
    QVariant parameters;
    QVariant dados;

    // Method names in the order they were called, collected over the whole test: a second opening
    // adds to the list instead of replacing it.
    QStringList startUpMethods() const
    {
        QStringList out;
        for (const auto &c : server->startUpCalls())
            out << c.method;
        return out;
    }
    // Opens the screen and waits until its window is active. The wait matters because the screen
    // loads on focus changes, which are not reported while the window is inactive.
    void open()
    {
        approval::criaLibCardFilial();
        frm = frmAprovCardMat;
        QVERIFY(frm);
        frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm->window()));
    }
    // One unapproved row whose deadline is midnight of a day counted from today: 0 is due today,
    // -1 was due yesterday. The thirteen values are matched to gridFields() by position, so a new
    // field there needs a value here. The two calculated fields of the screen's data set are not
    // part of the packet.
    static QVariant gridRow(int deadlineDays)
    {
        const QDate today = QDate::currentDate();
        return QVariant::fromValue(ds::DataPacket::fromRows(
            gridFields(), {{QDateTime(today.addDays(deadlineDays), QTime(0, 0)), "N", "0001", "Filial", "00001",
                            "Almoço", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                            QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)), "N"}}));
    }

private slots:
    void initTestCase()
    {
        // The screen writes months with the default locale; without this line "março" would depend
        // on the machine.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        useZoneAwayFromUtcDay(); // deadlines are judged by the local day
    }

    // One test object serves all tests, so every answer a test may have changed is set back here.
    // The screen is not opened yet.
    void init()
    {
        h = std::make_unique<ScriptedHost>();
        server = ScriptedServer::forScreens();
        access = true;
        parameters = QVariant();
        server->startUp = [this](const QString &method, QVector<QVariant> &args) -> QVariant {
            if (method == "verificaAcessoOper")
                return access;
            if (method == "getParametros" && parameters.isValid())
                return parameters;
            return ScriptedServer::defaultStartUp(method, args);
        };
        // A successful answer is a flag followed by its content. For getDados the content is a
        // list with the observation packet first and the grid packet second; here the observation
        // is empty and the single row is due today.
        dados = QVariantList{
            true, QVariantList{QVariant::fromValue(ds::DataPacket::fromRows(observationFields(), {})), gridRow(0)}};
        server->answer = [this](const QString &method, QVector<QVariant> &) -> QVariant {
            if (method == "getDados")
                return dados;
            // The texts "x" and "y" are never expected on the screen: it has to write the month
            // text itself from the date beside it.
            if (method == "getMesCardapio")
                return QVariantList{true, QVariant::fromValue(ds::DataPacket::fromRows(
                                              monthFields(), {{"x", QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
                                                              {"y", QDateTime(QDate(2024, 4, 1), QTime(0, 0))}}))};
            // A call that no test foresees is refused with its own name in the text, so it does
            // not pass for a valid answer.
            return QVariantList{false, "inesperado: " + method};
        };
        h->serverPort = server->port();
    }

    void cleanup() { endScreenTest(h, server); }

    // The order of the three calls is checked first, because the argument checks pick them by
    // position. The cost connection is opened only for the start-up and must be closed again
    // afterwards, with dtmCustProd back to null, while the main connection stays open.
    void theStartUpReadsAccessCostTypesAndParameters()
    {
        open();
        QCOMPARE(startUpMethods(), QStringList({"verificaAcessoOper", "getTiposCusto", "getParametros"}));
        QCOMPARE(server->startUpCalls()[0].arguments, QVector<QVariant>{"MATRIZ"});
        QCOMPARE(server->startUpCalls()[2].arguments, (QVector<QVariant>{"0001", "pt_BR"}));
        QVERIFY(frm->OperadorTemAcesso());
        QCOMPARE(h->waits.size(), 1);
        QCOMPARE(h->waits[0].kind, 0);
        QVERIFY(!h->waitShown);
        QVERIFY(!frm->netCustProd.Connected());
        QVERIFY(frm->netAprovCardMatr.Connected());
        QVERIFY(!dtmCustProd);
        QCOMPARE(frm->cbbTipoCust->count(), 2);
        QCOMPARE(frm->cbbTipoCust->currentText(), QString("01 - Custo Padrão"));
        QVERIFY(frm->dtsAprovCardMatr.AutoEdit());
        QVERIFY(h->errors.isEmpty());
    }

    // A plain false is a valid answer: there is no error and the cost types are still read. An
    // answer that is not a Boolean is an error and ends the start-up before the cost types, hence
    // the count of 0. In the last row the flag is true but a text stands where a packet belongs;
    // the text becomes the error, and the two cost types are listed with none chosen.
    void failedStartUps_data()
    {
        QTest::addColumn<QVariant>("accessAnswer");
        QTest::addColumn<QVariant>("parametersAnswer");
        QTest::addColumn<bool>("perBranch");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("hasAccess");
        QTest::addColumn<int>("costTypes");
        QTest::addColumn<QString>("chosen");
        const QVariant ok;
        QTest::newRow("no access") << QVariant(false) << ok << false << "" << false << 2 << "01 - Custo Padrão";
        QTest::newRow("access refused") << QVariant(QVariantList{false, "Sem sessão."}) << ok << false
                                        << "Resposta inesperada de verificaAcessoOper: era esperado um valor lógico, "
                                           "veio uma lista de 2 elementos."
                                        << false << 0 << "";
        QTest::newRow("access not a Boolean") << QVariant("talvez") << ok << true
                                              << "Resposta inesperada de verificaAcessoOper: era esperado um valor "
                                                 "lógico, veio um texto."
                                              << false << 0 << "";
        QTest::newRow("parameters as a text")
            << QVariant(true) << QVariant(QVariantList{true, "Filial 0001 não cadastrada."}) << true
            << "Filial 0001 não cadastrada." << true << 2 << "";
    }
    void failedStartUps()
    {
        QFETCH(QVariant, accessAnswer);
        QFETCH(QVariant, parametersAnswer);
        QFETCH(bool, perBranch);
        QFETCH(QString, error);
        QFETCH(bool, hasAccess);
        QFETCH(int, costTypes);
        QFETCH(QString, chosen);
        access = accessAnswer;
        parameters = parametersAnswer;
        // Set before open(), since the start-up decides on it which filters to lock.
        h->perBranch = perBranch;
        open();
        QCOMPARE(h->errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(frm->OperadorTemAcesso(), hasAccess);
        QCOMPARE(frm->cbbTipoCust->count(), costTypes);
        QCOMPARE(frm->cbbTipoCust->currentText(), chosen);
        QVERIFY(!h->waitShown);
        QVERIFY(!frm->netCustProd.Connected());
        QVERIFY(frm->sbtImprimir->isEnabled());
        // Per-branch mode never leaves the group and "Todas" open, whatever failed.
        QCOMPARE(frm->medCdGrupo->isEnabled(), !perBranch);
        QCOMPARE(frm->rbtTodosFili->isEnabled(), !perBranch);
        QCOMPARE(frm->lblGrupFili->isEnabled(), !perBranch);
        if (perBranch) {
            QVERIFY(frm->rbtListaFili->isChecked());
            // The code is stored between underscores, so branch 0001 reads _0001_.
            QCOMPARE(frm->stListaFili, QString("_0001_"));
        }
        // Called directly instead of through the focus. Afterwards confirm and cancel follow the
        // access alone, whichever error came before.
        frm->panGridEnter(frm->panGrid);
        QCOMPARE(frm->sbtConfirma->isEnabled(), hasAccess);
        QCOMPARE(frm->sbtCancela->isEnabled(), hasAccess);
    }

    // Each start-up makes three calls. Calling iniProc() on an open screen keeps the count at 3,
    // and opening again after a close brings it to 6, with the second round beginning at index 3.
    void aSecondIniProcStartsNothingAndAReopenStartsAgain()
    {
        open();
        approval::iniProc();
        QCOMPARE(frmAprovCardMat, frm);
        QCOMPARE(server->startUpCalls().size(), 3);
        h->closeScreens();
        // Delivers the pending deletion so that boCriado is cleared; otherwise iniProc() would
        // find the screen still there and start nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!boCriado);
        approval::iniProc();
        QCOMPARE(server->startUpCalls().size(), 6);
        QCOMPARE(startUpMethods().mid(3), QStringList({"verificaAcessoOper", "getTiposCusto", "getParametros"}));
    }

    void theMonthLookupListsTheMonthsInTheLocalesFormat()
    {
        open();
        // Rows count from 0, so the host picks the second month, April 2024.
        h->lookupRow = 1;
        frm->btpMes->click();
        const auto call = server->calls().last();
        QCOMPARE(call.method, QString("getMesCardapio"));
        QCOMPARE(call.arguments, (QVector<QVariant>{"", "T", "MATRIZ", "T"})); // operator between the lists
        QCOMPARE(frm->cdsMesCard.RecordCount(), 2);
        // The lookup left the cursor on the chosen row; March is the first one.
        frm->cdsMesCard.First();
        QCOMPARE(frm->cdsMesCard.FieldByName("DTMESCARD").AsString(), QString("03/2024"));
        QCOMPARE(frm->cdsMesCard.FieldByName("NMMES").AsString(), QString("março"));
        QCOMPARE(h->lookups, QStringList{"Mês"});
        QCOMPARE(frm->depMesCard->GetDate().date(), QDate(2024, 4, 1));
        QCOMPARE(h->waits.last().caption, QString("Verificando registros no servidor..."));
        QVERIFY(!h->waitShown);
    }

    void leavingTheFilterPanelLoads_data()
    {
        QTest::addColumn<int>("deadline");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("first row due today: editable") << 0 << false;
        QTest::newRow("first row due yesterday: read-only") << -1 << true;
    }
    void leavingTheFilterPanelLoads()
    {
        QFETCH(int, deadline);
        QFETCH(bool, readOnly);
        // Replaced before the focus moves, because the answer is read when the load asks for it.
        dados = QVariantList{true, QVariantList{QVariant::fromValue(ds::DataPacket::fromRows(observationFields(), {})),
                                                gridRow(deadline)}};
        open();
        frm->depMesCard->SetDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        // The focus has to be inside the filter panel first, or moving to the grid would not count
        // as leaving it.
        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus();
        QVERIFY(h->errors.isEmpty());
        QVERIFY(h->messages.isEmpty());
        const auto call = server->calls().last();
        QCOMPARE(call.method, QString("getDados"));
        // The operator type comes last here, unlike in the month lookup, where it stands between
        // the lists.
        QCOMPARE(call.arguments,
                 (QVector<QVariant>{"", "T", "T", QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "MATRIZ"}));
        QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), 1);
        // The deadline day itself still counts: with 0 the note can be edited, with -1 it is
        // read-only.
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("DSOBSAPROCARDMATR").ReadOnly(), readOnly);
        QVERIFY(frm->sbtConfirma->isEnabled());
        QVERIFY(frm->sbtCancela->isEnabled());
        frm->medCdGrupo->setFocus(); // entering the filter panel closes both and disables the buttons
        QVERIFY(!frm->cdsAprovCardMatr.Active());
        QVERIFY(!frm->cdsObservacao.Active());
        QVERIFY(!frm->sbtConfirma->isEnabled());
        QVERIFY(!frm->sbtCancela->isEnabled());
    }

    // Goes through the refusals in the order the screen checks them: month, cost type, then the
    // server's answer. A refused load puts the focus back on the control that needs a value,
    // inside the filter panel, so the next move to the grid is a new attempt.
    void loadingRefusals()
    {
        open();
        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus(); // no month
        QCOMPARE(h->messages.size(), 1);
        QCOMPARE(h->messages[0].text, QString("Mês do cardápio deve ser informado."));
        QCOMPARE(QApplication::focusWidget(), frm->depMesCard);
        // The missing month is caught on the screen, before anything is sent.
        QVERIFY(server->calls().isEmpty());
        frm->depMesCard->SetDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        frm->cbbTipoCust->setCurrentIndex(-1);
        frm->dbgDados->setFocus();
        QCOMPARE(h->messages.last().text, QString("Tipo de Custo deve ser informado."));
        QCOMPARE(QApplication::focusWidget(), frm->cbbTipoCust);
        frm->cbbTipoCust->setCurrentIndex(0);
        // A text in place of the observation packet refuses the load even though the flag is true.
        // It is shown as a message, and the grid data set stays closed although its packet is
        // valid.
        dados = QVariantList{true, QVariantList{"Mês sem observação.", gridRow(0)}};
        frm->dbgDados->setFocus();
        QCOMPARE(h->messages.last().text, QString("Mês sem observação."));
        QVERIFY(!frm->cdsAprovCardMatr.Active());
        QVERIFY(!h->waitShown);
    }

    // Moving between two controls of the filter panel is not leaving it, so the empty month is not
    // reported yet.
    void leavingAnEmptyMonthEditShowsNoMessage()
    {
        open();
        frm->depMesCard->setFocus();
        frm->cbbTipoCust->setFocus();
        QVERIFY(h->messages.isEmpty());
    }
};

QTEST_MAIN(TestApprovalStartUp)
#include "tst_approvalstartup.moc"
