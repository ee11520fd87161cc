#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "appserver/DemoData.h"
#include "host/RunningCalls.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/Panel.h"
#include "report/TfrmMatAprovCard.h"
#include "shell/MainWindow.h"
#include "shell/ShellHost.h"
#include "tests/support/LocalBranches.h"
#include "tests/support/ServerFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Answers every modal window the shell opens as an operator who looks and cancels would:
// records its title (and a message box's text) and closes it. The report screen is handed to
// `onReport` instead, which closes it when done.
class ModalCloser : public QObject {
public:
    QStringList seen;
    std::function<void(TfrmMatAprovCard *)> onReport;

    ModalCloser()
    {
        connect(&timer_, &QTimer::timeout, this, [this] { closeModal(); });
        timer_.start(10);
    }

private:
    // A call may have started again by the time the queued function runs: it waits for that too.
    static void runWhenIdle(QObject *context, std::function<void()> then)
    {
        host::RunningCalls::whenIdle(context, [context, then] {
            if (host::RunningCalls::count() > 0)
                runWhenIdle(context, then);
            else
                then();
        });
    }

    void closeModal()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // A server call waits in a local event loop (the report screen connects when activated):
        // the operator cannot act meanwhile, and no window may close.
        if (!modal || modal == handedOver_ || host::RunningCalls::count() > 0)
            return;
        if (auto *report = qobject_cast<TfrmMatAprovCard *>(modal); report && onReport) {
            handedOver_ = report;
            // From the event loop, so that this timer keeps closing the dialogs the report opens;
            // and once no server call waits, so that it is not run inside one.
            runWhenIdle(report, [this, report] { onReport(report); });
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        seen << (box ? modal->windowTitle() + ": " + box->text() : modal->windowTitle());
        modal->close();
    }

    QTimer timer_;
    QPointer<QWidget> handedOver_;
};

// The focus exits of the watched controls, each named by where the focus went; and every time the
// focus went to a window frame, the MDI area or the main window instead of a control. The record
// outlives the object: the watches stay with their controls.
class Exits {
public:
    Exits()
        : frames_(QObject::connect(qApp, &QApplication::focusChanged, [list = list_](QWidget *, QWidget *now) {
              if (qobject_cast<QMdiSubWindow *>(now) || qobject_cast<QMdiArea *>(now) ||
                  qobject_cast<QMainWindow *>(now))
                  *list << "frame: " + QString(now->metaObject()->className());
          }))
    {
    }
    ~Exits() { QObject::disconnect(frames_); }

    void watch(QWidget *w)
    {
        ui::watchFocus(w, nullptr, [list = list_, name = w->objectName()] {
            QWidget *now = QApplication::focusWidget();
            *list << name + " -> " + (now ? now->objectName() : QString("nothing"));
        });
    }
    const QStringList &list() const { return *list_; }
    void clear() { list_->clear(); }

private:
    std::shared_ptr<QStringList> list_ = std::make_shared<QStringList>();
    QMetaObject::Connection frames_;
};

QList<QToolButton *> flatAndLookupButtons(QWidget *form)
{
    QList<QToolButton *> out;
    for (QToolButton *b : form->findChildren<QToolButton *>())
        if (qobject_cast<host::TButtonFlat *>(b) || qobject_cast<host::TBtnPesquisa *>(b))
            out << b;
    return out;
}

} // namespace

// Screens in the shell's own main window and MDI area, against the real server: focus and clicks,
// where the windows go.
class TestShellMdi : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ShellHost> shell;
    std::unique_ptr<ModalCloser> closer;
    TfrmAprovCardMat *frm = nullptr;

    // The window manager's part once a dialog has closed: the window underneath is active again.
    static void backFromDialogs(QWidget *window)
    {
        QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == window);
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == window);
    }

    // With the focus on `focus`, clicks `button`; the focus must stay there and no exit run.
    void clickKeepsTheFocus(QToolButton *button, QWidget *focus, Exits &exits)
    {
        focus->setFocus();
        QCOMPARE(QApplication::focusWidget(), focus);
        QTest::mouseClick(button, Qt::LeftButton);
        backFromDialogs(focus->window());
        QVERIFY2(exits.list().isEmpty(), qPrintable(button->objectName() + ": " + exits.list().join(", ")));
        QVERIFY2(QApplication::focusWidget() == focus,
                 qPrintable(button->objectName() + " left it on " + QApplication::focusWidget()->objectName()));
    }

private slots:
    void initTestCase()
    {
        openLocalBranches(dir.filePath("local.sqlite"));
        server = std::make_unique<ServerFixture>();
        appserver::fillDemoData(server->db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, QDate::currentDate());
    }

    void init()
    {
        SessionSettings session;
        session.operatorCode = "MATRIZ";
        session.operatorName = "Operador da Matriz";
        session.branch = "0001";
        session.serverHost = "127.0.0.1";
        session.serverPort = server->port();
        session.insecure = true; // the test's server listens in plain text on loopback
        session.language = "pt_BR";
        window = std::make_unique<MainWindow>(dir.path());
        shell = std::make_unique<ShellHost>(session, window.get(), window->mdiArea(),
                                            [](const QString &, const QVariant &) {});
        shell->setSessionToken(
            rpc::RpcClient("127.0.0.1", server->port(), rpc::ClientSecurity::plainText()).login("MATRIZ", "m").token);
        host::setHost(shell.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        closer = std::make_unique<ModalCloser>();
        approval::criaLibCardFilial();
        frm = frmAprovCardMat;
        QVERIFY(frm);
        QVERIFY(closer->seen.isEmpty());
        backFromDialogs(window.get()); // the start-up's wait animation was shown
    }

    void cleanup()
    {
        window->mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closer.reset();
        host::setHost(nullptr);
        shell.reset();
        window.reset();
    }

    void approvalButtonsLeaveTheFocusInTheGroupEdit()
    {
        Exits exits;
        exits.watch(frm->medCdGrupo);
        exits.watch(frm->panTop);
        QTest::keyClicks(frm->medCdGrupo, "XYZ");
        QList<QToolButton *> buttons = flatAndLookupButtons(frm);
        buttons.removeOne(frm->sbtCancel); // closes the screen: last, below
        QCOMPARE(buttons.size(), 7);
        for (QToolButton *b : buttons)
            clickKeepsTheFocus(b, frm->medCdGrupo, exits);
        // The handlers ran with the group edit focused: the group lookup listed the groups, the
        // month lookup found the branches and services valid, print opened the report screen.
        QVERIFY2(closer->seen.contains("Agrupamento de Filiais"), qPrintable(closer->seen.join(" | ")));
        QVERIFY2(closer->seen.join(" | ").contains("Mês"), qPrintable(closer->seen.join(" | ")));
        QVERIFY2(closer->seen.contains(frm->windowTitle()), qPrintable(closer->seen.join(" | ")));
        QVERIFY(!closer->seen.join(" | ").contains("Agrupamento de Filiais não cadastrado."));

        QTest::mouseClick(frm->sbtCancel, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(exits.list(), QStringList());
    }

    void theListButtonsOfTheApprovalScreenMoveTheFocusOnlyAsTheirHandlersDo()
    {
        Exits exits;
        exits.watch(frm->medCdGrupo);
        exits.watch(frm->panTop);
        frm->rbtListaFili->setChecked(true);
        frm->medCdGrupo->setFocus();
        QTest::mouseClick(frm->btnFilial, Qt::LeftButton);
        backFromDialogs(window.get());
        QCOMPARE(exits.list(), QStringList{"medCdGrupo -> rbtListaFili"});
        QCOMPARE(QApplication::focusWidget(), frm->rbtListaFili);
        frm->rbtTodosFili->setChecked(true);
        frm->rbtListaServ->setChecked(true);
        frm->medCdGrupo->setFocus();
        exits.clear();
        QTest::mouseClick(frm->btnServico, Qt::LeftButton);
        backFromDialogs(window.get());
        QCOMPARE(exits.list(), QStringList{"medCdGrupo -> rbtListaServ"});
        QCOMPARE(QApplication::focusWidget(), frm->rbtListaServ);
        QCOMPARE(closer->seen, QStringList({"Filial", "Serviço"}));
    }

    void theMonthLookupDoesNotLeaveTheFilterPanel()
    {
        Exits exits;
        exits.watch(frm->panTop);
        exits.watch(frm->depMesCard);
        clickKeepsTheFocus(frm->btpMes, frm->depMesCard, exits);
        QCOMPARE(closer->seen.size(), 1);
        QVERIFY2(closer->seen[0].startsWith("Mês"), qPrintable(closer->seen[0]));
    }

    void reportButtonsLeaveTheFocusInTheGroupEdit()
    {
        bool checked = false;
        closer->onReport = [&](TfrmMatAprovCard *report) {
            const auto done = qScopeGuard([&] { report->close(); });
            Exits exits;
            exits.watch(report->medCdGrupo);
            QTest::keyClicks(report->medCdGrupo, "0000000001");
            // Months that pass the report's validation, which would otherwise move the focus to them.
            report->depMesCardIni->setText(QDate::currentDate().toString("dd/MM/yyyy"));
            report->depMesCardFin->setText(QDate::currentDate().toString("dd/MM/yyyy"));
            const QList<QToolButton *> buttons = flatAndLookupButtons(report);
            QCOMPARE(buttons.size(), 6);
            for (QToolButton *b : buttons)
                clickKeepsTheFocus(b, report->medCdGrupo, exits);
            report->rbtListaFili->setChecked(true);
            clickKeepsTheFocus(report->btnFilial, report->medCdGrupo, exits);
            report->rbtTodosFili->setChecked(true);
            report->rbtListaServ->setChecked(true);
            clickKeepsTheFocus(report->btnServico, report->medCdGrupo, exits);
            checked = true;
        };
        QTest::mouseClick(frm->sbtImprimir, Qt::LeftButton);
        QVERIFY(checked);
        QVERIFY2(closer->seen.contains("Agrupamento de Filiais"), qPrintable(closer->seen.join(" | ")));
        QVERIFY2(closer->seen.contains("Filial"), qPrintable(closer->seen.join(" | ")));
        QVERIFY2(closer->seen.contains("Serviço"), qPrintable(closer->seen.join(" | ")));
    }

    void aClickInAnInactiveScreenActivatesItWithItsOwnFocus()
    {
        frm->depMesCard->setFocus();
        auto *other = new QWidget;
        auto *edit = new QLineEdit(other);
        other->resize(200, 60);
        shell->addMdiChild(other);
        edit->setFocus();
        QCOMPARE(window->mdiArea()->activeSubWindow()->widget(), other);
        Exits exits;
        exits.watch(frm->panTop);
        QTest::mouseClick(frm->lblGrupFili, Qt::LeftButton);
        QCOMPARE(window->mdiArea()->activeSubWindow()->widget(), frm);
        QCOMPARE(QApplication::focusWidget(), frm->depMesCard);
        QCOMPARE(exits.list(), QStringList());
    }

    void aClickOnAnEmptyPanelAreaOrALabelKeepsTheFocus()
    {
        Exits exits;
        exits.watch(frm->medCdGrupo);
        exits.watch(frm->panTop);
        frm->medCdGrupo->setFocus();
        QTest::mouseClick(frm->panTop, Qt::LeftButton, {}, QPoint(600, 10));
        QTest::mouseClick(frm->grbFilial, Qt::LeftButton, {}, QPoint(400, 25));
        QTest::mouseClick(frm->lblCodTela, Qt::LeftButton);
        QTest::mouseClick(frm->panMenu, Qt::LeftButton, {}, QPoint(5, 300));
        QWidget *background = window->mdiArea()->viewport();
        QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(3, background->height() - 3));
        QCOMPARE(exits.list(), QStringList());
        QCOMPARE(QApplication::focusWidget(), frm->medCdGrupo);
        QCOMPARE(closer->seen, QStringList());
    }

    void theApprovalWindowOpensWhereItsLayoutPutsIt()
    {
        QMdiSubWindow *sub = window->mdiArea()->activeSubWindow();
        QCOMPARE(sub->widget(), frm);
        QCOMPARE(sub->pos(), QPoint(287, 215));
        QCOMPARE(frm->size(), QSize(714, 365));
        QCOMPARE(frm->panObs->height(), 75);
    }

    void tileAndCascadeKeepTheWindowsSizes()
    {
        auto *other = new QWidget;
        other->setFixedSize(300, 200);
        shell->addMdiChild(other);
        const QList<QMdiSubWindow *> subs = window->mdiArea()->subWindowList();
        QCOMPARE(subs.size(), 2);
        const QSize first = subs[0]->size(), second = subs[1]->size();
        const auto run = [&](const QString &text) {
            for (QAction *a : window->findChildren<QAction *>())
                if (a->text().remove('&') == text)
                    return a->trigger();
            QFAIL(qPrintable("no menu entry " + text));
        };
        run("Lado a lado");
        QCOMPARE(subs[0]->size(), first);
        QCOMPARE(subs[1]->size(), second);
        QVERIFY(!subs[0]->geometry().intersects(subs[1]->geometry()));
        QCOMPARE(frm->size(), QSize(714, 365));
        run("Em cascata");
        QCOMPARE(subs[0]->size(), first);
        QCOMPARE(subs[1]->size(), second);
        QVERIFY(subs[0]->pos() != subs[1]->pos());
    }
};

QTEST_MAIN(TestShellMdi)
#include "tst_shellmdi.moc"
