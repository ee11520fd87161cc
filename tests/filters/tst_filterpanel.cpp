/*
 * Drives the branch and service filter of two screens, the approval one and the report one,
 * through the same tests. open() builds either screen and copies pointers to its controls, lists
 * and handlers into a Panel, so a test body need not know which it has. The screens talk to a
 * ScriptedServer that replies through answer(), while ScriptedHost supplies the dialogs' replies
 * and records captions, messages, errors and waits for the checks. init() makes a new host and
 * server before a test and cleanup() takes them down with the screens. The last test swaps in a
 * server with demo data instead.
 */
#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "appserver/DemoData.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/HandlerGuard.h"
#include "report/TfrmMatAprovCard.h"
#include "tests/support/LocalBranches.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ds::DataPacket packet(const QVector<ds::FieldDef> &fields, const QList<QVariantList> &rows)
{
    QVector<QVector<QVariant>> out;
    for (const QVariantList &r : rows)
        out.push_back(QVector<QVariant>(r.begin(), r.end()));
    return ds::DataPacket::fromRows(fields, out);
}

// The reply of a successful call: true and the value. A failed one is false and the text of the
// error.
QVariant ok(const ds::DataPacket &p)
{
    return QVariantList{true, QVariant::fromValue(p)};
}

using ds::FieldDef;

// The server as the panel sees it: two groups, the group's branches, the services of a list.
QVariant answer(const QString &method, QVector<QVariant> &args)
{
    // h->lookupRow picks from these rows by position: 1 is Região Norte and 2 is SUL. Adding a
    // group or changing the order alters the tests that use it and the count of 4.
    if (method == "getGrupoFili")
        return ok(packet({FieldDef::text("CDGRUPFILI", 10), FieldDef::text("NMGRUPFILI", 40)},
                         {{"0000000001", "Região Sul"},
                          {"0000000002", "Região Norte"},
                          {"SUL", "Sul Curto"}, // codes stored shorter than the column
                          {"7", "Sete"}}));
    if (method == "getFiliaisdoGrupo")
        return ok(
            packet({FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDFILIAL", 4), FieldDef::text("NMFILIAL", 30)},
                   {{"N", "0005", "Filial Cinco"}, {"N", "0007", "Filial Sete"}}));
    // args is passed by reference because the branch list in args[1] travels both ways: what is
    // written here reaches the caller.
    if (method == "getServico") {
        if (args[1] == "_0009_")
            args[1] = "_0005_"; // the server rewrites the branch list it was given
        return ok(
            packet({FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDCHAVE", 9), FieldDef::text("NMFILIAL", 30),
                    FieldDef::text("CDSERVFILI", 5), FieldDef::text("NMSERVICO", 40)},
                   {{"N", "000500001", "Filial Cinco", "00001", "Almoço"}}));
    }
    return QVariantList{false, "método inesperado " + method};
}

} // namespace

// The panel of either screen, reached the same way.
struct Panel {
    // Pointers into an open screen, owned by it. They are valid as long as the screen is; after a
    // test closes one and opens another it needs a new Panel.
    QWidget *window = nullptr;
    QLineEdit *medCdGrupo, *edtNmGrupo;
    host::TBtnPesquisa *btpGrupo;
    QRadioButton *todosFili, *listaFili, *todosServ, *listaServ;
    host::TButtonFlat *btnFilial, *btnServico;
    QWidget *groupLabel;
    // These point at the screen's own strings, so a test can read what a pick left there or write
    // a list without going through a dialog.
    QString *stListaFili, *stListaServ;
    ds::ClientDataSet *cdsAgrupFili, *cdsFilial;
    host::TNetConnection *net;
    std::function<void()> pickBranches, pickServices, validateGroup;
};

class TestFilterPanel : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ScriptedHost> h;
    std::unique_ptr<ScriptedServer> server;
    TfrmAprovCardMat *approvalForm = nullptr;
    TfrmMatAprovCard *reportForm = nullptr;

    Panel open(bool approval)
    {
        Panel p;
        // A generic lambda fits both form classes because the members it touches have the same
        // names in each; what differs between them is set after it.
        const auto fill = [&](auto *f) {
            p.window = f;
            p.medCdGrupo = f->medCdGrupo;
            p.edtNmGrupo = f->edtNmGrupo;
            p.btpGrupo = f->btpGrupo;
            p.todosFili = f->rbtTodosFili;
            p.listaFili = f->rbtListaFili;
            p.todosServ = f->rbtTodosServ;
            p.listaServ = f->rbtListaServ;
            p.btnFilial = f->btnFilial;
            p.btnServico = f->btnServico;
            p.stListaFili = &f->stListaFili;
            p.stListaServ = &f->stListaServ;
            p.cdsAgrupFili = &f->cdsAgrupFili;
            p.cdsFilial = &f->cdsFilial;
            // A failure in a handler run under ui::guarded shows up in h->errors and does not
            // reach the test as an exception. The form is captured by value, since the lambda
            // outlives open().
            p.pickBranches = [f] { ui::guarded([f] { f->btnFilialClick(); }); };
            p.pickServices = [f] { ui::guarded([f] { f->btnServicoClick(); }); };
        };
        if (approval) {
            approvalForm = new TfrmAprovCardMat;
            h->addMdiChild(approvalForm);
            h->waits.clear(); // the start-up's, not the panel's
            fill(approvalForm);
            p.groupLabel = approvalForm->lblGrupFili;
            p.net = &approvalForm->netAprovCardMatr;
            p.validateGroup = [f = approvalForm] { ui::guarded([f] { f->vd_AgrupFili(); }); };
        } else {
            reportForm = new TfrmMatAprovCard(&h->mainWindow);
            reportForm->show();
            fill(reportForm);
            // Nothing is set for the report screen, so tests must check for null before using the
            // label.
            p.groupLabel = nullptr;
            p.net = &reportForm->netAprovCard;
            p.validateGroup = [f = reportForm] { ui::guarded([f] { f->validaAgrupamento(); }); };
        }
        p.net->setConnected(true);
        p.window->activateWindow();
        // Focus checks need an active window. A window that does not get active is a warning here,
        // because many tests do not look at the focus.
        if (!QTest::qWaitForWindowActive(p.window->window()))
            qWarning("the screen did not become active");
        return p;
    }

    int callsOf(const QString &method) const
    {
        int n = 0;
        for (const auto &c : server->calls())
            n += c.method == method;
        return n;
    }

private slots:
    void initTestCase() { openLocalBranches(dir.filePath("local.sqlite")); }

    void cleanupTestCase() { QSqlDatabase::removeDatabase(host::LocalDatabaseConnection); }

    void init()
    {
        h = std::make_unique<ScriptedHost>();
        server = ScriptedServer::forScreens();
        server->answer = answer;
        h->serverPort = server->port();
    }

    // The report screen is a child of the host's main window and goes first, while the host is
    // alive. The approval screen was handed to the host, so its pointer is merely cleared. Setting
    // both to null lets cleanup() run again, as it does when a test calls it between two screens.
    void cleanup()
    {
        delete reportForm;
        reportForm = nullptr;
        approvalForm = nullptr;
        endScreenTest(h, server);
    }

    // Shared by the tests that must hold on either screen: their own _data slots call it.
    void bothScreens_data()
    {
        QTest::addColumn<bool>("approval");
        QTest::newRow("approval screen") << true;
        QTest::newRow("report screen") << false;
    }

    void servicePickWithAllBranchesSendsT_data() { bothScreens_data(); }
    // With the radio button for all branches checked, as it is at start, T stands in place of a
    // branch list in both the call and the screen's string.
    void servicePickWithAllBranchesSendsT()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        h->listAnswer = "_000500001_";
        p.pickServices();
        const auto calls = server->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].method, QString("getServico"));
        QCOMPARE(calls[0].arguments, (QVector<QVariant>{"", "T", "MATRIZ"})); // empty group, "T", operator third
        QCOMPARE(*p.stListaFili, QString("T"));
        QCOMPARE(*p.stListaServ, QString("_000500001_"));
        QCOMPARE(h->listCaptions, QStringList{"Serviço|Não há serviço cadastrado."});
        QCOMPARE(h->listRows, QList<QStringList>{{"000500001"}});
        QVERIFY(!h->waitShown);
        QCOMPARE(h->waits.size(), 1);
        QCOMPARE(h->waits[0].caption, QString("Verificando registros no servidor..."));
    }

    void servicePickWithAnEmptyBranchListStops_data() { bothScreens_data(); }
    // List mode without a chosen branch stops before the wait, the server call and the dialog; the
    // focus goes to the control that needs the operator.
    void servicePickWithAnEmptyBranchListStops()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.listaFili->setChecked(true);
        p.pickServices();
        QCOMPARE(h->messages.size(), 1);
        QCOMPARE(h->messages[0].text, QString("Filial deve ser informada."));
        QCOMPARE(QApplication::focusWidget(), p.listaFili);
        QVERIFY(server->calls().isEmpty());
        QVERIFY(h->listCaptions.isEmpty());
        QVERIFY(h->waits.isEmpty());
    }

    void pickingTheSameBranchesKeepsTheServices_data() { bothScreens_data(); }
    // What decides is whether the branch text changed, not whether the dialog was used. A service
    // belongs to a branch, as in _000100001_ for branch 0001, so another branch text makes the
    // chosen services stale.
    void pickingTheSameBranchesKeepsTheServices()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.listaFili->setChecked(true);
        h->listAnswer = "_0001_0003_";
        p.pickBranches();
        QCOMPARE(*p.stListaFili, QString("_0001_0003_"));
        p.listaServ->setChecked(true);
        h->listAnswer = "_000100001_";
        p.pickServices();
        QCOMPARE(*p.stListaServ, QString("_000100001_"));
        h->listAnswer = "_0001_0003_";
        p.pickBranches();
        QCOMPARE(*p.stListaServ, QString("_000100001_")); // same text: services kept
        h->listAnswer = "_0003_";
        p.pickBranches();
        QCOMPARE(*p.stListaServ, QString()); // another text: services emptied
        QVERIFY(p.listaServ->isChecked());   // without touching the radio buttons
        h->listAnswer.reset();               // the operator cancels: the text stays
        p.pickBranches();
        QCOMPARE(*p.stListaFili, QString("_0003_"));
    }

    void branchDialogWithoutAGroupListsTheOperatorsBranches_data() { bothScreens_data(); }
    // Without a group the rows come from the local database opened in initTestCase(), so the
    // server hears nothing.
    void branchDialogWithoutAGroupListsTheOperatorsBranches()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.listaFili->setChecked(true);
        p.pickBranches();
        QCOMPARE(h->listRows, (QList<QStringList>{{"0001", "0003"}})); // FILIOPER, in branch-code order
        QVERIFY(server->calls().isEmpty());
        // The caption holds the title and the text for an empty list, and that text differs
        // between the screens.
        const QString empty = approval ? "Não há filial cadastrada." : "Filial não cadastrada.";
        QCOMPARE(h->listCaptions, QStringList{"Filial|" + empty});
    }

    void branchDialogWithAGroupAsksTheServer_data() { bothScreens_data(); }
    void branchDialogWithAGroupAsksTheServer()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.medCdGrupo->setText("0000000001");
        p.listaFili->setChecked(true);
        p.pickBranches();
        QCOMPARE(server->calls().last().arguments, (QVector<QVariant>{"0000000001", "MATRIZ"}));
        QCOMPARE(h->listRows, (QList<QStringList>{{"0005", "0007"}}));
    }

    void switchingBranchModesResetsTheServices_data() { bothScreens_data(); }
    void switchingBranchModesResetsTheServices()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.listaFili->setChecked(true);
        *p.stListaFili = "_0001_";
        p.listaServ->setChecked(true);
        *p.stListaServ = "_000100001_";
        QVERIFY(p.btnServico->isEnabled());
        p.todosFili->setChecked(true);
        QVERIFY(p.stListaFili->isEmpty());
        QVERIFY(p.stListaServ->isEmpty());
        QVERIFY(p.todosServ->isChecked());
        QVERIFY(!p.btnServico->isEnabled());
        QVERIFY(!p.btnFilial->isEnabled());
        // The way back resets the services as well: a service list made under all branches does
        // not survive the move to a branch list.
        p.listaServ->setChecked(true);
        *p.stListaServ = "_000100001_";
        p.listaFili->setChecked(true);
        QVERIFY(p.btnFilial->isEnabled());
        QVERIFY(p.todosServ->isChecked());
        QVERIFY(p.stListaServ->isEmpty());
    }

    void theFirstKeystrokeInTheGroupResetsEverything_data() { bothScreens_data(); }
    void theFirstKeystrokeInTheGroupResetsEverything()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.edtNmGrupo->setText("Região Sul");
        p.listaFili->setChecked(true);
        *p.stListaFili = "_0001_";
        p.listaServ->setChecked(true);
        *p.stListaServ = "_000100001_";
        p.medCdGrupo->setFocus();
        // A key press is sent because QLineEdit::setText() does not count as an edit by the
        // operator and emits no textEdited().
        QTest::keyClick(p.medCdGrupo, '1');
        QVERIFY(p.edtNmGrupo->text().isEmpty());
        QVERIFY(p.todosFili->isChecked());
        QVERIFY(p.todosServ->isChecked());
        QVERIFY(p.stListaFili->isEmpty());
        QVERIFY(p.stListaServ->isEmpty());
    }

    void groupValidation_data()
    {
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fitted");
        QTest::addColumn<QString>("name"); // empty: refused
        QTest::addColumn<int>("serverCalls");
        // Digits are fitted with zeros on the left and letters with spaces on the right, to ten
        // characters: 2 becomes 0000000002, SUL gets seven spaces.
        for (bool approval : {true, false}) {
            const char *screen = approval ? "approval" : "report";
            QTest::addRow("%s: empty, no server call", screen) << approval << ""
                                                               << ""
                                                               << "" << 0;
            QTest::addRow("%s: known, fitted to ten", screen) << approval << "2"
                                                              << "0000000002"
                                                              << "Região Norte" << 1;
            QTest::addRow("%s: stored short, typed as stored", screen) << approval << "SUL"
                                                                       << "SUL       "
                                                                       << "Sul Curto" << 1;
            // The server stores this code as plain 7, yet the fitted 0000000007 has to find it.
            QTest::addRow("%s: stored short digits", screen) << approval << "7"
                                                             << "0000000007"
                                                             << "Sete" << 1;
            QTest::addRow("%s: unknown", screen) << approval << "77"
                                                 << "0000000077"
                                                 << "" << 1;
        }
    }
    void groupValidation()
    {
        QFETCH(bool, approval);
        QFETCH(QString, typed);
        QFETCH(QString, fitted);
        QFETCH(QString, name);
        QFETCH(int, serverCalls);
        Panel p = open(approval);
        p.medCdGrupo->setText(typed);
        p.medCdGrupo->setFocus();
        QTest::keyClick(p.medCdGrupo, Qt::Key_Tab); // leaving the group runs its validation
        QCOMPARE(p.medCdGrupo->text(), fitted);
        QCOMPARE(callsOf("getGrupoFili"), serverCalls);
        QVERIFY(h->waits.isEmpty()); // no wait animation for the typed group
        // A typed code with no expected name is the refused case; an empty field is accepted
        // without a message and leaves the name empty.
        if (!typed.isEmpty() && name.isEmpty()) {
            QCOMPARE(h->messages.size(), 1);
            QCOMPARE(h->messages[0].text, QString("Agrupamento de Filiais não cadastrado."));
            QCOMPARE(QApplication::focusWidget(), p.medCdGrupo);
            QVERIFY(p.edtNmGrupo->text().isEmpty());
        } else {
            QVERIFY(h->messages.isEmpty());
            QCOMPARE(p.edtNmGrupo->text(), name);
        }
    }

    void theGroupListIsFetchedOncePerScreen_data() { bothScreens_data(); }
    // Typed validation and lookup share cdsAgrupFili. The first validation loads it, and the two
    // lookups and the second validation that follow use the same four rows.
    void theGroupListIsFetchedOncePerScreen()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.medCdGrupo->setText("1");
        p.validateGroup();
        QCOMPARE(p.edtNmGrupo->text(), QString("Região Sul"));
        h->lookupRow = 1;
        p.btpGrupo->click();
        p.validateGroup();
        p.btpGrupo->click();
        QCOMPARE(callsOf("getGrupoFili"), 1);
        QCOMPARE(h->lookups.size(), 2);
        QCOMPARE(p.cdsAgrupFili->RecordCount(), 4);
    }

    void aShortGroupPickedInTheLookupPassesItsValidation_data() { bothScreens_data(); }
    // The lookup writes the code as stored, SUL, and leaving the field then pads it; the padded
    // text must still match the stored one.
    void aShortGroupPickedInTheLookupPassesItsValidation()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.medCdGrupo->setFocus();
        h->lookupRow = 2;
        p.btpGrupo->click();
        QCOMPARE(p.medCdGrupo->text(), QString("SUL"));
        QTest::keyClick(p.medCdGrupo, Qt::Key_Tab);
        QVERIFY(h->messages.isEmpty());
        QCOMPARE(p.medCdGrupo->text(), QString("SUL       "));
        QCOMPARE(p.edtNmGrupo->text(), QString("Sul Curto"));
    }

    void pickingAnotherGroupResetsThenShowsItsName_data() { bothScreens_data(); }
    // A pick resets the branch choice just as typing does. Since the reset after typing also
    // empties the name, the picked group's name has to be written after it to remain.
    void pickingAnotherGroupResetsThenShowsItsName()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.medCdGrupo->setText("0000000001");
        p.listaFili->setChecked(true);
        *p.stListaFili = "_0005_";
        h->lookupRow = 1;
        p.btpGrupo->click();
        QCOMPARE(p.medCdGrupo->text(), QString("0000000002"));
        QCOMPARE(p.edtNmGrupo->text(), QString("Região Norte"));
        QVERIFY(p.todosFili->isChecked());
        QVERIFY(p.stListaFili->isEmpty());
        QCOMPARE(h->lookups, QStringList{"Agrupamento de Filiais"});
    }

    void waitAnimationOfTheGroupLookupDiffers()
    {
        // The approval screen covers the whole step, also once the list is loaded; the report
        // screen only the server call.
        for (bool approval : {true, false}) {
            Panel p = open(approval);
            h->waits.clear();
            p.btpGrupo->click();
            // The list is loaded by now: the approval screen shows a second wait, the report
            // screen has no server call left to wait for.
            p.btpGrupo->click();
            QCOMPARE(h->waits.size(), approval ? 2 : 1);
            QVERIFY(!h->waitShown);
            // Both screens are tested in one slot, so the host and server are renewed by hand
            // between them; QTest calls these once around the whole slot.
            cleanup();
            init();
        }
    }

    // The approval screen shows the wait animation over the whole branch pick and moves the
    // focus to the list it picks for; the report screen waits only on the server and leaves the
    // focus where it was.
    void waitAndFocusOfThePicksDiffer_data()
    {
        // Without a group the branches are local, so the report screen shows no wait; the approval
        // screen shows one in either case.
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("branchWaits");
        QTest::newRow("approval, no group") << true << "" << 1;
        QTest::newRow("approval, group") << true << "0000000001" << 1;
        QTest::newRow("report, no group") << false << "" << 0;
        QTest::newRow("report, group") << false << "0000000001" << 1;
    }
    void waitAndFocusOfThePicksDiffer()
    {
        QFETCH(bool, approval);
        QFETCH(QString, group);
        QFETCH(int, branchWaits);
        Panel p = open(approval);
        p.medCdGrupo->setText(group);
        p.listaFili->setChecked(true);
        p.btnFilial->setFocus();
        h->waits.clear();
        h->listAnswer = "_0005_";
        p.pickBranches();
        QCOMPARE(h->waits.size(), branchWaits);
        QVERIFY(!h->waitShown);
        QCOMPARE(QApplication::focusWidget(), approval ? static_cast<QWidget *>(p.listaFili) : p.btnFilial);
        p.listaServ->setChecked(true);
        p.btnServico->setFocus();
        p.pickServices();
        QCOMPARE(QApplication::focusWidget(), approval ? static_cast<QWidget *>(p.listaServ) : p.btnServico);
    }

    void f9OpensTheDialogOnlyFromTheFocusedList_data() { bothScreens_data(); }
    void f9OpensTheDialogOnlyFromTheFocusedList()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.medCdGrupo->setFocus();
        QTest::keyClick(p.medCdGrupo, Qt::Key_F9);
        QVERIFY(h->listCaptions.isEmpty());
        p.listaFili->setChecked(true);
        p.listaFili->setFocus();
        QTest::keyClick(p.listaFili, Qt::Key_F9);
        QCOMPARE(h->listCaptions.size(), 1);
        QVERIFY(h->listCaptions[0].startsWith("Filial|"));
        *p.stListaFili = "_0001_";
        // The branch list was written just above, since an empty one would stop the service pick
        // with a message and no dialog.
        p.listaServ->setChecked(true);
        p.listaServ->setFocus();
        QTest::keyClick(p.listaServ, Qt::Key_F9);
        QCOMPARE(h->listCaptions.size(), 2);
        QVERIFY(h->listCaptions[1].startsWith("Serviço|"));
        // Another function key on the same control opens nothing, so the count stays at 2.
        QTest::keyClick(p.listaServ, Qt::Key_F8);
        QCOMPARE(h->listCaptions.size(), 2);
    }

    void theServersRewriteOfTheBranchListIsKept_data() { bothScreens_data(); }
    void theServersRewriteOfTheBranchListIsKept()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.listaFili->setChecked(true);
        *p.stListaFili = "_0009_";
        // The call sends _0009_, the server changes its argument to _0005_, and the screen must
        // take that over as its own list.
        p.pickServices();
        QCOMPARE(*p.stListaFili, QString("_0005_"));
        p.pickServices();
        QCOMPARE(server->calls().last().arguments[1], QVariant("_0005_"));
    }

    void aServerFailureKeepsTheDataAndOpensNoDialog_data() { bothScreens_data(); }
    void aServerFailureKeepsTheDataAndOpensNoDialog()
    {
        QFETCH(bool, approval);
        Panel p = open(approval);
        p.medCdGrupo->setText("0000000001");
        p.listaFili->setChecked(true);
        p.pickBranches();
        QCOMPARE(p.cdsFilial->RecordCount(), 2);
        // From here on each server call fails. The first pick has left two rows and one dialog on
        // record, and both numbers must stay as they are.
        server->answer = [](const QString &, QVector<QVariant> &) -> QVariant {
            return QVariantList{false, "Banco indisponível."};
        };
        p.pickBranches();
        QCOMPARE(h->errors, QStringList{"Banco indisponível."});
        QCOMPARE(p.cdsFilial->RecordCount(), 2);
        QCOMPARE(h->listCaptions.size(), 1);
        QVERIFY(!h->waitShown);
    }

    void perBranchStartUp_data() { bothScreens_data(); }
    void perBranchStartUp()
    {
        QFETCH(bool, approval);
        // Set before open(), because the mode and the branch take effect while the screen starts.
        h->perBranch = true;
        h->branch = "0003";
        Panel p = open(approval);
        QVERIFY(!p.medCdGrupo->isEnabled());
        QVERIFY(!p.btpGrupo->isEnabled());
        QVERIFY(!p.todosFili->isEnabled());
        if (p.groupLabel)
            QVERIFY(!p.groupLabel->isEnabled());
        QVERIFY(p.listaFili->isChecked());
        QVERIFY(p.btnFilial->isEnabled());
        QVERIFY(p.todosServ->isChecked());
        QCOMPARE(*p.stListaFili, QString("_0003_"));
        QCOMPARE(p.medCdGrupo->palette().color(QPalette::Base), QColor(240, 240, 240));
        p.pickBranches(); // offers only the branch in process
        QCOMPARE(h->listRows, QList<QStringList>{{"0003"}});
        // The dialog opens with the branch already marked, taken from the screen's string.
        QCOMPARE(h->listSelections, QStringList{"_0003_"});
        h->branch = "0002"; // a branch the operator is not linked to: nothing
        // The first screen is closed by hand, whichever it was. closeScreens() may leave a
        // deferred delete, which no event loop would run here, so it is sent explicitly. p points
        // into the closed screen after this and q takes its place.
        delete reportForm;
        reportForm = nullptr;
        h->closeScreens();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Panel q = open(approval);
        q.pickBranches();
        QCOMPARE(h->listRows.last(), QStringList());
    }

    void withTheRealServerTheDialogsListRealBranchesAndServices()
    {
        ServerFixture real;
        appserver::fillDemoData(real.db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, QDate::currentDate());
        // The screen must find the fixture's port and a valid token, so both are set on the host
        // before open().
        h->serverPort = real.port();
        h->token =
            rpc::RpcClient("127.0.0.1", real.port(), rpc::ClientSecurity::plainText()).login("MATRIZ", "m").token;
        Panel p = open(true);
        p.medCdGrupo->setText("0000000001");
        p.validateGroup();
        QCOMPARE(p.edtNmGrupo->text(), QString("Região Sul"));
        p.listaFili->setChecked(true);
        h->listAnswer = "_0001_0002_";
        p.pickBranches();
        QCOMPARE(h->listRows.last(), QStringList({"0001", "0002", "0003", "0004"}));
        p.listaServ->setChecked(true);
        h->listAnswer = "_000100001_";
        p.pickServices();
        // Two branches were picked, and the service keys begin with 0001 or 0002 accordingly;
        // branches 0003 and 0004 bring none.
        QCOMPARE(h->listRows.last(), QStringList({"000100001", "000100002", "000200001", "000200002", "000200003"}));
        QVERIFY(h->errors.isEmpty());
        // real is destroyed when this slot ends, before cleanup() runs, so the screen connected to
        // it has to be gone first.
        h->closeScreens();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestFilterPanel)
#include "tst_filterpanel.moc"
