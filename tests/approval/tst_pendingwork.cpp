// Nothing the operator typed or marked on the approval screen is lost or stored under another
// key, against the real application server, driven by key presses and mouse clicks: the grid's
// open cell editor is written before anything reads the rows, closing with changes not sent
// asks first, a filter changed under a loaded grid closes it, input during a call is dropped,
// a refused write leaves the grid showing what is stored, and an expired session is renewed.

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "host/RunningCalls.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/Question.h"
#include "tests/support/ApprovalScreenOnServer.h"
#include "tests/support/ApprovalScreenSteps.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/Sql.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace host;

namespace {

const QString Discard = "Há alterações que não foram gravadas. Deseja descartá-las?";

} // namespace

class TestPendingWork : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<ScriptedHost> h;
    QPointer<TfrmAprovCardMat> frm;
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    QString login()
    {
        return rpc::RpcClient("127.0.0.1", h->serverPort, rpc::ClientSecurity::plainText())
            .login("MATRIZ", "senha-matriz")
            .token;
    }

    // The screen on the server at `port` (the fixture's first instance by default), the
    // month loaded as the operator loads it: filters chosen, then the focus leaves the filter
    // panel for the grid.
    void open(int port = 0, const QString &services = "T")
    {
        h = std::make_unique<ScriptedHost>();
        h->opName = "Ana Matriz";
        frm = openApprovalScreenOnServer(*h, port ? port : server->port());
        QVERIFY(frm);
        frm->rbtTodosFili->setChecked(true);
        if (services != "T") {
            frm->rbtListaServ->setChecked(true);
            frm->stListaServ = services;
        }
        frm->depMesCard->SetDate(QDateTime(month, QTime(0, 0)));
        frm->cbbTipoCust->setCurrentIndex(1);
        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus();
        QVERIFY(frm->cdsAprovCardMatr.Active());
        QVERIFY(frm->sbtConfirma->isEnabled());
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        h->messages.clear();
    }

    int column(const QString &field) const
    {
        for (int c = 0; c < frm->dbgDados->Columns().size(); ++c)
            if (frm->dbgDados->Columns()[c].FieldName == field)
                return c;
        return -1;
    }
    // Puts the grid's current cell on a row's column, the focus in the grid.
    void cell(const QString &key, const QString &field)
    {
        QVERIFY(locateKey(frm->cdsAprovCardMatr, key));
        frm->dbgDados->setFocus();
        frm->dbgDados->setCurrentIndex(
            frm->dbgDados->model()->index(frm->cdsAprovCardMatr.currentRow(), column(field)));
        QTRY_COMPARE(QApplication::focusWidget(), frm->dbgDados);
    }
    // Each character (ASCII) to whatever has the keyboard: the grid's first key opens its cell
    // editor, which takes the rest. No Return.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    void typeRowObservation(const QString &key, const QString &text)
    {
        cell(key, "DSOBSAPROCARDMATR");
        type(text);
        QVERIFY(frm->dbgDados->isEditing());
    }
    void space(const QString &key)
    {
        cell(key, "IDMARCADO");
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
    }
    void clickTitle(const QString &field)
    {
        QHeaderView *header = frm->dbgDados->horizontalHeader();
        const int c = column(field);
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    QString storedRowObservation(const QString &key)
    {
        SqlRows q(server->db(),
                  "SELECT COALESCE(DSOBSAPROCARDMATR, '') FROM CARDAPIO WHERE CDFILIAL = ? "
                  "AND CDSERVFILI = ? AND DTMESCARD = ?",
                  {key.left(4), key.mid(5), appserver::storedMonth(month)});
        return q.next() ? q.value(0).toString() : QString("<none>");
    }
    QString storedStamp(const QString &key)
    {
        SqlRows q(server->db(),
                  "SELECT COALESCE(CDOPERAPROCARDMATR, '') FROM CARDAPIO WHERE CDFILIAL = ? "
                  "AND CDSERVFILI = ? AND DTMESCARD = ?",
                  {key.left(4), key.mid(5), appserver::storedMonth(month)});
        return q.next() ? q.value(0).toString() : QString("<none>");
    }
    QString storedObservation(const QDate &of)
    {
        SqlRows q(server->db(), "SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = ?",
                  {appserver::storedMonth(of)});
        return q.next() ? q.value(0).toString() : QString("<none>");
    }
    QString shownValue(const QString &key, const QString &field)
    {
        if (!locateKey(frm->cdsAprovCardMatr, key))
            return "<none>";
        return frm->cdsAprovCardMatr.FieldByName(field).AsString();
    }
    int questionsAsked(const QString &text) const
    {
        return int(std::count_if(h->messages.begin(), h->messages.end(),
                                 [&](const ScriptedHost::Message &m) { return m.text == text; }));
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void init()
    {
        try {
            server = std::make_unique<ServerFixture>();
            fillRules(*server, today);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    void cleanup() { endScreenTest(h, server); }

    // Whatever reads or replaces the rows writes the text still in the cell's editor first.
    void anOpenCellEditorIsWrittenFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("stored"); // the row observation in the database afterwards
        QTest::newRow("F2") << "F2"
                            << "Sem sobremesa";
        QTest::newRow("cancel button") << "cancel"
                                       << "Sem sobremesa";
        QTest::newRow("mark all by the title") << "title"
                                               << "";
        QTest::newRow("print") << "print"
                               << "";
    }
    void anOpenCellEditorIsWrittenFirst()
    {
        QFETCH(QString, action);
        QFETCH(QString, stored);
        open();
        if (action != "title")
            space("0001/00001");
        typeRowObservation("0001/00001", "Sem sobremesa");
        if (action == "F2") {
            h->answers = {mrYes, mrOk};
            press(Qt::Key_F2);
        } else if (action == "cancel") {
            h->answers = {mrYes, mrOk};
            QTest::mouseClick(frm->sbtCancela, Qt::LeftButton);
        } else if (action == "title") {
            clickTitle("IDMARCADO");
            QCOMPARE(shownValue("0001/00001", "IDMARCADO"), QString("S"));
        } else {
            QTimer::singleShot(0, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            });
            QTest::mouseClick(frm->sbtImprimir, Qt::LeftButton);
        }
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QVERIFY(!frm->dbgDados->isEditing());
        QCOMPARE(shownValue("0001/00001", "DSOBSAPROCARDMATR"), QString("Sem sobremesa"));
        QCOMPARE(storedRowObservation("0001/00001"), stored);
    }

    // Escape in the cell's editor undoes the cell and keeps the screen; the next Escape closes it,
    // asking first when a change is pending.
    void escapeInTheCellEditorUndoesTheCell()
    {
        open();
        typeRowObservation("0001/00001", "Rascunho");
        press(Qt::Key_Escape);
        QVERIFY(frm);
        QVERIFY(!frm->dbgDados->isEditing());
        QCOMPARE(shownValue("0001/00001", "DSOBSAPROCARDMATR"), QString());
        QVERIFY(h->messages.isEmpty());
        space("0001/00001");
        h->answers = {mrNo};
        press(Qt::Key_Escape);
        QCOMPARE(h->messages.size(), 1);
        QCOMPARE(h->messages[0].text, Discard);
        QCOMPARE(h->messages[0].defaultButton, int(mbNo));
        QVERIFY(frm);
        QCOMPARE(shownValue("0001/00001", "IDMARCADO"), QString("S"));
    }

    // Every way of closing asks when something is pending; No keeps the window with everything
    // in it, Yes closes it; with nothing pending nothing is asked.
    void closingWithChangesNotSentAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("pending");
        for (const char *how : {"Escape", "Fechar", "window"})
            for (const char *pending : {"mark", "row observation", "observation", "nothing"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(how, pending))) << how << pending;
    }
    void closingWithChangesNotSentAsks()
    {
        QFETCH(QString, how);
        QFETCH(QString, pending);
        open();
        if (pending == "mark") {
            space("0001/00001");
        } else if (pending == "row observation") {
            typeRowObservation("0001/00001", "Pendente");
        } else if (pending == "observation") {
            frm->dbmObs->setFocus();
            type("Geral");
        }
        const auto close = [&] {
            if (how == "Escape")
                press(Qt::Key_Escape);
            else if (how == "Fechar")
                QTest::mouseClick(frm->sbtCancel, Qt::LeftButton);
            else
                qobject_cast<QMdiSubWindow *>(frm->parentWidget())->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        h->answers = {mrNo};
        close();
        if (pending == "nothing") {
            QVERIFY(h->messages.isEmpty());
            QVERIFY(!frm);
            return;
        }
        if (how == "Escape" && pending == "row observation") { // the first Escape undid the cell
            QVERIFY(h->messages.isEmpty());
            QVERIFY(frm);
            return;
        }
        QCOMPARE(questionsAsked(Discard), 1);
        QVERIFY(frm);
        QVERIFY(frm->isVisible());
        QVERIFY(frm->cdsAprovCardMatr.Active());
        QVERIFY(frm->hasUnsentChanges());
        h->answers = {mrYes};
        close();
        QCOMPARE(questionsAsked(Discard), 2);
        QVERIFY(!frm);
        QVERIFY(!boCriado);
    }

    // What a successful call stored is not pending any more: the observation a confirm of marked
    // rows sent (and keeps as a change, to send again) does not make closing ask.
    void whatWasStoredIsNotPending()
    {
        open();
        frm->dbmObs->setFocus();
        type("Ok");
        space("0001/00001");
        h->answers = {mrYes};
        press(Qt::Key_F2);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(storedStamp("0001/00001"), QString("MATRIZ"));
        QCOMPARE(storedObservation(month), QString("Ok"));
        QVERIFY(frm->observacaoInformada());
        QVERIFY(!frm->hasUnsentChanges());
        h->messages.clear();
        press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(h->messages.isEmpty());
        QVERIFY(!frm);
    }

    // A filter changed from a lookup or a list, which take no focus, closes the loaded grid as
    // entering the filter panel does: nothing can be sent for the other filters.
    void aFilterChangedUnderALoadedGridClosesIt_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("month lookup") << "month";
        QTest::newRow("group lookup") << "group";
        QTest::newRow("service list") << "services";
        QTest::newRow("cost type") << "cost";
    }
    void aFilterChangedUnderALoadedGridClosesIt()
    {
        QFETCH(QString, filter);
        const QDate next = month.addMonths(1);
        sql(server->db(),
            "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR) "
            "VALUES ('0001', '00001', ?, ?, ?)",
            {appserver::storedMonth(next), appserver::storedStamp(today, QTime(9, 0)),
             appserver::storedStamp(next.addDays(10), QTime(23, 0))});
        open(0, filter == "services" ? "_000100001_000300001_" : "T");
        frm->dbmObs->setFocus();
        type("Deste mes");
        frm->dbgDados->setFocus();
        if (filter == "month") {
            h->lookupRow = 1; // the next month
            QTest::mouseClick(frm->btpMes, Qt::LeftButton);
            QCOMPARE(frm->depMesCard->GetDate().date(), next);
        } else if (filter == "group") {
            h->lookupRow = 1;
            QTest::mouseClick(frm->btpGrupo, Qt::LeftButton);
            QCOMPARE(frm->medCdGrupo->text(), QString("0000000002"));
        } else if (filter == "services") {
            h->listAnswer = "_000100001_";
            QTest::mouseClick(frm->btnServico, Qt::LeftButton);
            QCOMPARE(frm->stListaServ, QString("_000100001_"));
        } else {
            frm->cbbTipoCust->setCurrentIndex(0);
        }
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QVERIFY(!frm->cdsAprovCardMatr.Active());
        QVERIFY(!frm->cdsObservacao.Active());
        QVERIFY(!frm->sbtConfirma->isEnabled());
        QVERIFY(!frm->sbtCancela->isEnabled());
        press(Qt::Key_F2); // nothing to send
        QVERIFY(h->messages.isEmpty());
        QCOMPARE(storedObservation(month), QString("<none>"));
        QCOMPARE(storedObservation(next), QString("<none>"));
    }

    // Ctrl+Delete in the grid neither asks nor removes a row.
    void noRowCanBeDeleted()
    {
        open();
        const int rows = frm->cdsAprovCardMatr.RecordCount();
        QStringList asked;
        ui::setQuestionDisplay([&](const QString &question) {
            asked << question;
            return true; // "Excluir registro?" answered yes, were it asked
        });
        const auto restore = qScopeGuard([] { ui::setQuestionDisplay(nullptr); });
        cell("0001/00001", "DSOBSAPROCARDMATR");
        press(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(asked.isEmpty());
        QVERIFY(h->messages.isEmpty());
        QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), rows);
        QCOMPARE(frm->cdsAprovCardMatr.ChangeCount(), 0);
    }

    // A refused write keeps the marks and the observations for a retry, and the approval
    // columns show the stamps as the server stores them.
    void aRefusedWriteShowsTheStoredStamps()
    {
        open();
        space("0001/00001");
        typeRowObservation("0001/00001", "Revisar");
        sql(server->db(), "UPDATE OPERADOR SET IDACESSOAPROV = 'N' WHERE CDOPERADOR = 'MATRIZ'");
        h->answers = {mrYes};
        press(Qt::Key_F2);
        QCOMPARE(h->errors.size(), 1);
        QVERIFY(h->errors[0].contains("não tem permissão"));
        QCOMPARE(shownValue("0001/00001", "IDMARCADO"), QString("S"));
        QCOMPARE(shownValue("0001/00001", "DSOBSAPROCARDMATR"), QString("Revisar"));
        QCOMPARE(shownValue("0001/00001", "DTAPROCARDMATR"), QString());
        QCOMPARE(shownValue("0001/00001", "DTAPROVMATRIZ"), QString());
        QCOMPARE(storedStamp("0001/00001"), QString());

        sql(server->db(), "UPDATE OPERADOR SET IDACESSOAPROV = 'S' WHERE CDOPERADOR = 'MATRIZ'");
        h->messages.clear();
        h->errors.clear();
        h->answers = {mrYes};
        press(Qt::Key_F2);
        QCOMPARE(h->messages.first().text, QString("Confirma operação?"));
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(storedStamp("0001/00001"), QString("MATRIZ"));
        QCOMPARE(storedRowObservation("0001/00001"), QString("Revisar"));
    }

    // F2 pressed again while the confirm's call runs is dropped, not run once the call returns.
    void inputDuringACallIsDropped()
    {
        open(server->startSlowInstance(400));
        space("0001/00001");
        h->answers = {mrYes};
        int pressedDuring = 0;
        QTimer::singleShot(150, [&] {
            if (host::RunningCalls::count() > 0) {
                ++pressedDuring;
                QTest::keyClick(frm->dbgDados, Qt::Key_F2);
                QTest::mouseClick(frm->sbtConfirma, Qt::LeftButton);
            }
        });
        press(Qt::Key_F2);
        QTest::qWait(50);
        QCOMPARE(pressedDuring, 1);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(questionsAsked("Confirma operação?"), 1);
        QCOMPARE(h->messages.size(), 1);
        QCOMPARE(storedStamp("0001/00001"), QString("MATRIZ"));
    }

    // The focus entering the filter panel while a call runs closes nothing under it: the
    // observation the call stores is merged, and the panel's entry takes effect afterwards.
    void enteringTheFilterPanelDuringACallWaitsForIt()
    {
        open(server->startSlowInstance(400));
        frm->dbmObs->setFocus();
        type("Durante");
        h->answers = {mrYes}; // the observation alone
        QTimer::singleShot(150, [&] { frm->medCdGrupo->setFocus(); });
        QTest::mouseClick(frm->sbtConfirma, Qt::LeftButton);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(storedObservation(month), QString("Durante"));
        QTRY_VERIFY(!frm->cdsObservacao.Active());
        QVERIFY(!frm->sbtConfirma->isEnabled());
    }

    // A session that expired is renewed by logging in again, and the refused call is repeated
    // once; giving up leaves everything on screen as it was.
    void anExpiredSessionIsRenewed_data()
    {
        QTest::addColumn<bool>("renew");
        QTest::newRow("logs in again") << true;
        QTest::newRow("gives up") << false;
    }
    void anExpiredSessionIsRenewed()
    {
        QFETCH(bool, renew);
        open();
        space("0001/00001");
        frm->dbmObs->setFocus();
        type("Depois");
        sql(server->db(), "UPDATE SESSAO SET DTEXPIRA = 0");
        if (renew)
            h->renewal = [this] { return std::optional<QString>(login()); };
        h->answers = {mrYes};
        press(Qt::Key_F2);
        QCOMPARE(h->renewals, QStringList{"Sessão inválida ou expirada: faça o login novamente."});
        if (renew) {
            QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
            QCOMPARE(storedStamp("0001/00001"), QString("MATRIZ"));
            QCOMPARE(storedObservation(month), QString("Depois"));
            return;
        }
        QCOMPARE(h->errors, QStringList{"Sessão inválida ou expirada: faça o login novamente."});
        QCOMPARE(shownValue("0001/00001", "IDMARCADO"), QString("S"));
        QCOMPARE(shownValue("0001/00001", "DTAPROCARDMATR"), QString());
        QVERIFY(frm->observacaoInformada());
        QCOMPARE(frm->cdsObservacao.FieldByName("DSGERAPROCARDMATR").AsString(), QString("Depois"));
        QCOMPARE(storedStamp("0001/00001"), QString());
    }
};

QTEST_MAIN(TestPendingWork)
#include "tst_pendingwork.moc"
