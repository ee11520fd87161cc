// Both screens walked with the Tab key from their first control, against the real application
// server: the focus visits the controls in their layouts' tab order, nested in their group boxes
// and panels, and skips what Qt skips (the disabled group name, the unchecked option of each
// pair, the flat and lookup buttons).

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "host/TDateEditPlus.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "report/TfrmMatAprovCard.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/ScriptedHost.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

class TestTabOrder : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<ScriptedHost> h;
    const QDate today = QDate::currentDate();

    // The names of the focused control and of each one that `tabs` presses of Tab (Shift+Tab
    // when `backwards`) reach.
    static QStringList walk(QWidget *first, int tabs, bool backwards = false)
    {
        first->setFocus();
        QStringList names;
        for (int i = 0; i <= tabs; ++i) {
            QWidget *w = QApplication::focusWidget();
            if (!w)
                return names << "<nothing>";
            names << w->objectName();
            if (i < tabs)
                QTest::keyClick(w, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
        }
        return names;
    }

    // The branch and service options switched to "Lista" as the operator does it: the arrow key
    // on the focused "Todas" and "Todos".
    static void chooseLists(QRadioButton *allBranches, QRadioButton *branchList, QRadioButton *allServices,
                            QRadioButton *serviceList)
    {
        allBranches->setFocus();
        QTest::keyClick(allBranches, Qt::Key_Down);
        QVERIFY(branchList->isChecked());
        allServices->setFocus();
        QTest::keyClick(allServices, Qt::Key_Down);
        QVERIFY(serviceList->isChecked());
    }

    TfrmAprovCardMat *openApproval()
    {
        approval::criaLibCardFilial();
        TfrmAprovCardMat *frm = frmAprovCardMat;
        if (frm) {
            frm->activateWindow();
            if (!QTest::qWaitForWindowActive(frm->window()))
                qWarning("the approval screen did not become active");
        }
        return frm;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void init()
    {
        server = std::make_unique<ServerFixture>();
        fillRules(*server, today);
        h = std::make_unique<ScriptedHost>();
        h->serverPort = server->port();
        h->token = rpc::RpcClient("127.0.0.1", server->port(), rpc::ClientSecurity::plainText())
                       .login("MATRIZ", "senha-matriz")
                       .token;
    }

    void cleanup() { endScreenTest(h, server); }

    void approvalScreen_data()
    {
        QTest::addColumn<bool>("lists");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("expected");
        // Leaving the filter panel loads the month, which the walk gives first; the grid then
        // keeps the Tab key for moving between its cells.
        QTest::newRow("forwards, all branches and services")
            << false << false << QStringList{"medCdGrupo",  "rbtTodosFili", "rbtTodosServ", "depMesCard",
                                             "cbbTipoCust", "dbmObs",       "dbgDados"};
        QTest::newRow("forwards, lists") << true << false
                                         << QStringList{"medCdGrupo", "rbtListaFili", "rbtListaServ", "depMesCard",
                                                        "cbbTipoCust"};
        QTest::newRow("backwards, lists")
            << true << true << QStringList{"cbbTipoCust", "depMesCard", "rbtListaServ", "rbtListaFili", "medCdGrupo"};
    }
    void approvalScreen()
    {
        QFETCH(bool, lists);
        QFETCH(bool, backwards);
        QFETCH(QStringList, expected);
        TfrmAprovCardMat *frm = openApproval();
        QVERIFY(frm);
        if (lists)
            chooseLists(frm->rbtTodosFili, frm->rbtListaFili, frm->rbtTodosServ, frm->rbtListaServ);
        frm->depMesCard->SetDate(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
        QWidget *first = frm->findChild<QWidget *>(expected.first());
        QCOMPARE(walk(first, expected.size() - 1, backwards), expected);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QVERIFY(h->messages.isEmpty());
        if (!lists)
            QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), 6);
    }

    void theGridKeepsTabForItsCellsAndShiftTabLeavesItFromTheFirst()
    {
        TfrmAprovCardMat *frm = openApproval();
        QVERIFY(frm);
        frm->depMesCard->SetDate(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
        QCOMPARE(walk(frm->cbbTipoCust, 2), (QStringList{"cbbTipoCust", "dbmObs", "dbgDados"}));
        QTest::keyClick(frm->dbgDados, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), frm->dbgDados);
        QCOMPARE(frm->dbgDados->currentIndex().column(), 1);
        QTest::keyClick(frm->dbgDados, Qt::Key_Backtab);
        QCOMPARE(frm->dbgDados->currentIndex().column(), 0);
        QCOMPARE(frm->dbgDados->currentIndex().row(), 0);
        QTest::keyClick(frm->dbgDados, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), frm->dbmObs);
        QVERIFY(frm->cdsAprovCardMatr.Active()); // still in the data panel
    }

    void reportScreen_data()
    {
        QTest::addColumn<bool>("lists");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all branches and services")
            << false << QStringList{"medCdGrupo",    "rbtTodosFili", "rbtTodosServ", "depMesCardIni",
                                    "depMesCardFin", "chbCardAprov", "medCdGrupo"};
        QTest::newRow("lists") << true << QStringList{"medCdGrupo",    "rbtListaFili", "rbtListaServ", "depMesCardIni",
                                                      "depMesCardFin", "chbCardAprov", "medCdGrupo"};
    }
    void reportScreen()
    {
        QFETCH(bool, lists);
        QFETCH(QStringList, expected);
        TfrmMatAprovCard frm(&h->mainWindow);
        frm.show();
        frm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        if (lists)
            chooseLists(frm.rbtTodosFili, frm.rbtListaFili, frm.rbtTodosServ, frm.rbtListaServ);
        QCOMPARE(walk(frm.medCdGrupo, expected.size() - 1), expected);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
    }
};

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
