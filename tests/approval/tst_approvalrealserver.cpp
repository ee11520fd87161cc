// The approval screen against the real application server: start-up, month lookup, loading,
// marks and a restricted row both ways.

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "host/TBtnPesquisa.h"
#include "host/TDateEditPlus.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ApprovalScreenOnServer.h"
#include "tests/support/ApprovalScreenSteps.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/ScriptedHost.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

// Drives the screen through focus, click and key events, then checks its data sets and what the
// host recorded. The test owns the server and the host; frm is a plain pointer that is not deleted
// here. Both dates are read once, when the object is built, so the seeded rules and the expected
// values share one day.
class TestApprovalRealServer : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<ScriptedHost> h;
    TfrmAprovCardMat *frm = nullptr;
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    // Presses Space on the marker cell of a row.
    void space(const QString &key)
    {
        // A failed check here leaves only this helper: the calling test is marked as failed but
        // carries on with its next line.
        QVERIFY(locateKey(frm->cdsAprovCardMatr, key));
        frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(frm->cdsAprovCardMatr.currentRow(), 0));
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
    }
    // Reads the row the cursor stands on, so it describes the row last passed to space().
    QString marker() { return frm->cdsAprovCardMatr.FieldByName("IDMARCADO").AsString(); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void init()
    {
        // The rules go in before the screen opens, because opening it already runs the start-up
        // queries against this port.
        server = std::make_unique<ServerFixture>();
        fillRules(*server, today);
        addMenuWithinContract(*server, today);
        h = std::make_unique<ScriptedHost>();
        frm = openApprovalScreenOnServer(*h, server->port());
        QVERIFY(frm);
    }

    void cleanup() { endScreenTest(h, server); }

    void fromStartUpToARestrictedRow()
    {
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QVERIFY(frm->OperadorTemAcesso());
        QCOMPARE(frm->cbbTipoCust->currentText(), QString("01 - Custo Padrão")); // branch 0001's cost type

        h->lookupRow = 0;
        frm->btpMes->click();
        QCOMPARE(frm->cdsMesCard.FieldByName("DTMESCARD").AsString(), month.toString("MM/yyyy"));
        QCOMPARE(frm->depMesCard->GetDate().date(), month);

        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus(); // leaving the filter panel loads the month
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QVERIFY(h->messages.isEmpty());
        QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), 7);

        space("0001/00001");
        QCOMPARE(marker(), QString("S"));
        space("0004/00001"); // past its deadline
        QCOMPARE(h->messages.last().text, QString("Data limite para aprovação do cardápio pela matriz expirada."));
        QCOMPARE(marker(), QString("N"));

        // The answer is queued before the key press because the question comes up while the key is
        // being handled.
        h->answers << host::mrNo;
        space("0002/00001"); // over its contract
        QCOMPARE(h->messages.last().text,
                 QString("Operação bloqueada! O cardápio infringiu as restrições contratuais. Deseja visualizar?"));
        QCOMPARE(marker(), QString("N"));
        QVERIFY(h->bplCalls.isEmpty());
        // Yes only opens the view of the restrictions; the row stays unmarked. Its key 0002/00001
        // reaches QMV28146 split into branch and service, followed by the month.
        h->answers << host::mrYes;
        space("0002/00001");
        QCOMPARE(marker(), QString("N"));
        QCOMPARE(h->bplCalls.size(), 1);
        QCOMPARE(h->bplCalls[0].first, QString("QMV28146"));
        QCOMPARE(h->bplCalls[0].second.toList(), (QVariantList{"CALCULA", "0002", "00001", month, true}));

        // Comparing against this count shows that marking the next row raised no question at all.
        const int questions = h->messages.size();
        space("0002/00002"); // within its contract
        QCOMPARE(marker(), QString("S"));
        QCOMPARE(h->messages.size(), questions);
        QVERIFY(frm->servicoSelecionado());
        QVERIFY(frm->restricaocardapio());
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
    }
};

QTEST_MAIN(TestApprovalRealServer)
#include "tst_approvalrealserver.moc"
