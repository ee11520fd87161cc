/*
 * Tests the report screen from its filters to the parameters of the report, and on to a saved PDF.
 * A click on print, preview or save as validates the filters and then hands the host a report
 * request, whose beforeGetQueryParams callback fills the parameters that the report declares.
 * ScriptedHost records messages, errors and runs; a test can replace its reportRunner with a real
 * ReportRunner or with its own function. Host, server and form are rebuilt for each test, while
 * the local branch database is opened once and shared by them all.
 */
#include "appserver/DemoData.h"
#include "host/TADOIBQuery.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"
#include "report/Cli_qmv31510.h"
#include "report/TfrmMatAprovCard.h"
#include "reporting/ReportRunner.h"
#include "tests/support/LocalBranches.h"
#include "tests/support/PdfText.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedReportUi.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerFixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

using host::ReportAction;
using host::ReportParam;
using host::ReportParamType;

namespace {

QVariant ok(const ds::DataPacket &p)
{
    return QVariantList{true, QVariant::fromValue(p)};
}

// The scripted server: two groups; group 0000000001 holds 0005 and 0007 for the operator,
// group 0000000002 none.
QVariant answer(const QString &method, QVector<QVariant> &args)
{
    using ds::FieldDef;
    if (method == "getGrupoFili")
        return ok(ds::DataPacket::fromRows({FieldDef::text("CDGRUPFILI", 10), FieldDef::text("NMGRUPFILI", 40)},
                                           {{"0000000001", "Região Sul"}, {"0000000002", "Região Norte"}}));
    if (method == "getFiliaisdoGrupo") {
        QVector<QVector<QVariant>> rows;
        // Another group gets a packet with the same columns and no rows, so an empty group is a
        // successful answer and not an error.
        if (args[0] == "0000000001")
            rows = {{"N", "0005", "Filial Cinco"}, {"N", "0007", "Filial Sete"}};
        return ok(ds::DataPacket::fromRows(
            {FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDFILIAL", 4), FieldDef::text("NMFILIAL", 30)},
            rows));
    }
    // A call that no test foresees comes back as a server error, whose text names the method.
    return QVariantList{false, "unexpected method " + method};
}

// The order matters too: queryParameters compares the names in the order in which they were
// declared.
const QStringList allParameters = {"P_CDGRUPO",  "L_FILIAL1",       "L_SERVICO1",      "L_FILIAL2",
                                   "L_SERVICO2", "P_DTMESAPROVINI", "P_DTMESAPROVFIN", "P_CARDAPROV"};

// Builds the parameters as a report definition would declare them, without values. The prefix
// picks the type: P_DTMESAPROVINI becomes a date, P_CDGRUPO and L_FILIAL1 become strings. A value
// that is still invalid after a run shows that the screen did not fill it.
QVector<ReportParam> declared(const QStringList &names)
{
    QVector<ReportParam> out;
    for (const QString &n : names)
        out.push_back({n, n.startsWith("P_DT") ? ReportParamType::Date : ReportParamType::String, QVariant()});
    return out;
}

} // namespace

class TestReportScreen : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The host and the form are plain pointers, so cleanup can delete them in the order they need
    // and tests can replace the form.
    ScriptedHost *h = nullptr;
    std::unique_ptr<ScriptedServer> server;
    TfrmMatAprovCard *frm = nullptr;

    // Focus checks and the activation handler need an active window. Failing to become active is
    // only a warning, so tests that do not depend on focus can still run.
    void showForm()
    {
        frm->show();
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm))
            qWarning("the report screen did not become active");
    }

    // The index follows the order print, preview, save as. The validation test casts the same
    // number to ReportAction, so this array and that enumeration have to agree.
    void click(int button)
    {
        host::TButtonFlat *buttons[] = {frm->sbtPrint, frm->sbtPreview, frm->sbtSalvarComo};
        buttons[button]->click();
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
        // The host comes first because the form is created as a child of its main window, and the
        // server's port is known to the host before the form exists.
        h = new ScriptedHost;
        server = std::make_unique<ScriptedServer>();
        server->answer = answer;
        h->serverPort = server->port();
        h->reportDeclares = declared(allParameters);
        frm = new TfrmMatAprovCard(&h->mainWindow);
    }
    void cleanup()
    {
        // The form goes before the host: deleting the main window would also delete its child, and
        // the form would then be deleted twice. A test that has already deleted it sets frm to
        // null, which makes this line do nothing.
        delete frm;
        delete h;
        server.reset();
    }

    void messageTableHoldsEveryEntryInItsStoredOrder()
    {
        // Each entry is a key, a bar and the text. The whole list is compared, so an added,
        // missing or moved entry fails; the two %s take the report code and the directory.
        const QStringList expected = {
            "Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no diretório "
            "'%s'.",
            "NovoCaption|Título do relatório",
            "NovoPrompt|Informe o título do relatório:",
            "FILIAL_INF|Filial deve ser informada.",
            "SERV_VAZIO|Serviço deve ser informado.",
            "DATA_MENOR|Mês inicial deve ser menor ou igual ao final.",
            "DATA_INI|Mês inicial deve ser informado.",
            "DATA_FIN|Mês final deve ser informado.",
            "GRUPO_N_CAD|Agrupamento de Filiais não cadastrado.",
            "FILIAL|Filial",
            "SERVICO|Serviço",
            "N_SERV_CAD|Não há serviço cadastrado.",
            "N_FILI_CAD|Filial não cadastrada.",
            "V_Reg_Serv|Verificando registros no servidor...",
        };
        QCOMPARE(frm->msgPadrao.Messages, expected);
    }

    // Compares sizes and positions in pixels and the state before any input, so moving a control
    // in the layout means changing the numbers here.
    void layoutAndInitialFilters()
    {
        QCOMPARE(frm->windowTitle(), QString("Aprovação do Cardápio pela Matriz"));
        QCOMPARE(frm->size(), QSize(422, 214));
        QCOMPARE(frm->lblCodTela->text(), QString("QMV31510"));
        QCOMPARE(frm->lblCodRel->text(), QString("QMV31510"));
        QCOMPARE(frm->lblCodRel->geometry().left(), 350);
        QCOMPARE(frm->grbDadosRel->size(), QSize(422, 187));
        QCOMPARE(frm->bvlSeparator->width(), 418);
        QCOMPARE(frm->panRelat->width(), 418);
        QCOMPARE(frm->grbAgrupFilial->geometry(), QRect(5, 44, 411, 44));
        QCOMPARE(frm->grbAgrupFilial->title(), QString("Agrupamento de Filiais"));
        QCOMPARE(frm->grbData->geometry(), QRect(277, 89, 140, 72));
        QCOMPARE(frm->depMesCardIni->geometry(), QRect(30, 15, 100, 21));
        QCOMPARE(frm->lblDtFin->text(), QString("até"));
        QCOMPARE(frm->chbCardAprov->text(), QString("Somente Cardápio Aprovado"));
        QVERIFY(frm->chbCardAprov->font().bold());
        QVERIFY(!frm->chbCardAprov->isChecked());
        QVERIFY(frm->rbtTodosFili->isChecked());
        QVERIFY(frm->rbtTodosServ->isChecked());
        // Both choices start on the "all" option, so the two buttons for picking lists have
        // nothing to do yet.
        QVERIFY(!frm->btnFilial->isEnabled());
        QVERIFY(!frm->btnServico->isEnabled());
        QVERIFY(frm->depMesCardIni->text().isEmpty());
        QVERIFY(frm->depMesCardFin->text().isEmpty());
        QVERIFY(frm->stListaFili.isEmpty());
        QVERIFY(frm->stListaServ.isEmpty());
        QCOMPARE(frm->rpddPadrao.ReportCode, QString("QMV31510"));
        const auto mask = frm->cdsFilial.fieldDefs()[1];
        QCOMPARE(mask.displayWidth, 6);
        QCOMPARE(mask.editMask, QString(">aaaa;0; "));
        QVERIFY(frm->dtsFilial.DataSet() == nullptr);
    }

    // The rows fix which check comes first as well as its text. Each is run through all three
    // buttons, which must behave alike.
    void askingForTheReportValidatesFirst_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("branchList");
        QTest::addColumn<QString>("branches");
        QTest::addColumn<bool>("serviceList");
        QTest::addColumn<QString>("services");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message"); // shown through MensErro; empty: the report runs
        QTest::addColumn<QString>("error");   // shown by the host's error display
        QTest::addColumn<QString>("focus");
        struct Case {
            const char *name;
            bool branchList;
            const char *branches;
            bool serviceList;
            const char *services, *group, *from, *to, *message, *error, *focus;
        };
        // Several rows break two rules at once to pin the order. The first also has empty months,
        // yet only the branch message may appear; "invalid last month" has an empty first month,
        // yet the malformed date is reported. From 02/05/2026 to 01/05/2026 fails within one
        // month, so the day counts too, while equal dates pass.
        const Case cases[] = {
            {"branch list not picked comes before empty months", true, "", false, "", "", "", "",
             "Filial deve ser informada.", "", "rbtListaFili"},
            {"unknown group typed and never left", false, "", false, "", "9", "01/04/2026", "01/05/2026",
             "Agrupamento de Filiais não cadastrado.", "", "medCdGrupo"},
            {"service list not picked", false, "", true, "", "", "01/04/2026", "01/05/2026",
             "Serviço deve ser informado.", "", "rbtListaServ"},
            {"invalid first month", false, "", false, "", "", "32/13/2026", "", "",
             "'32/13/2026' não é uma data válida. Informe a data no formato dd/mm/aaaa.", ""},
            {"invalid last month", false, "", false, "", "", "", "31/02/2026", "",
             "'31/02/2026' não é uma data válida. Informe a data no formato dd/mm/aaaa.", ""},
            {"both months empty", false, "", false, "", "", "", "", "Mês inicial deve ser informado.", "",
             "depMesCardIni"},
            {"last month empty", false, "", false, "", "", "01/04/2026", "", "Mês final deve ser informado.", "",
             "depMesCardFin"},
            {"first month after the last", false, "", false, "", "", "02/05/2026", "01/05/2026",
             "Mês inicial deve ser menor ou igual ao final.", "", "depMesCardIni"},
            {"the same month passes", false, "", false, "", "", "01/05/2026", "01/05/2026", "", "", ""},
            {"a known group passes", false, "", false, "", "1", "01/04/2026", "01/05/2026", "", "", ""},
            {"picked lists pass", true, "_0001_", true, "_000100001_", "", "01/04/2026", "01/05/2026", "", "", ""},
        };
        const char *buttons[] = {"print", "preview", "save as"};
        // Crosses the 11 cases with the 3 buttons, giving 33 rows named after both.
        for (const Case &c : cases)
            for (int b = 0; b < 3; ++b)
                QTest::addRow("%s, %s", c.name, buttons[b])
                    << b << c.branchList << QString(c.branches) << c.serviceList << QString(c.services)
                    << QString(c.group) << QString(c.from) << QString(c.to) << QString(c.message) << QString(c.error)
                    << QString(c.focus);
    }

    void askingForTheReportValidatesFirst()
    {
        QFETCH(int, button);
        QFETCH(bool, branchList);
        QFETCH(QString, branches);
        QFETCH(bool, serviceList);
        QFETCH(QString, services);
        QFETCH(QString, group);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QString, error);
        QFETCH(QString, focus);
        showForm();
        frm->chbCardAprov->setFocus(); // the group is typed but never left
        frm->medCdGrupo->setText(group);
        frm->rbtListaFili->setChecked(branchList);
        frm->stListaFili = branches;
        frm->rbtListaServ->setChecked(serviceList);
        frm->stListaServ = services;
        frm->depMesCardIni->setText(from);
        frm->depMesCardFin->setText(to);
        click(button);
        QStringList shown;
        // Collects all the messages, so that a second one after the expected text also fails the
        // comparison.
        for (const auto &m : h->messages)
            shown << m.text;
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(h->messages[0].type, host::MsgDlgType::Error);
        QCOMPARE(h->errors, error.isEmpty() ? QStringList() : QStringList{error});
        // A run is expected only when neither a message nor an error is. In the other rows no
        // request may have reached the host.
        const bool runs = message.isEmpty() && error.isEmpty();
        QCOMPARE(h->reportRuns.size(), runs ? 1 : 0);
        if (runs)
            QCOMPARE(h->reportRuns[0].action, ReportAction(button));
        // After a refusal, the cursor must be on the control that the user has to correct.
        if (!focus.isEmpty())
            QCOMPARE(frm->focusWidget()->objectName(), focus);
        // The short code "1" was matched to 0000000001 by the validation itself, since the field
        // was never left, and the group's name was filled in.
        if (group == "1")
            QCOMPARE(frm->edtNmGrupo->text(), QString("Região Sul"));
    }

    void queryParameters_data()
    {
        QTest::addColumn<QStringList>("declares");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("services");
        QTest::addColumn<bool>("approvedOnly");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<int>("groupCalls");

        const QDateTime from(QDate(2026, 4, 1), QTime(0, 0)), to(QDate(2026, 6, 1), QTime(0, 0));
        // Builds the full set of eight values. The branch list goes into both L_FILIAL parameters
        // and the service list into both L_SERVICO ones, so a screen that fills only the first of
        // a pair fails.
        const auto all = [&](const QString &group, const QString &branches, const QString &services,
                             const QString &approved) {
            return QVariantMap{{"P_CDGRUPO", group},    {"L_FILIAL1", branches},  {"L_SERVICO1", services},
                               {"L_FILIAL2", branches}, {"L_SERVICO2", services}, {"P_DTMESAPROVINI", from},
                               {"P_DTMESAPROVFIN", to}, {"P_CARDAPROV", approved}};
        };
        // A list built by the screen puts an underscore before each code and none at the end, as
        // in "_0001_0003". Without picked services the parameter is "T", and the last parameter is
        // "S" when only approved menus are wanted and "T" otherwise.
        QTest::newRow("all declared, Todas without group: the operator's local branches in code order")
            << allParameters << "todas"
            << "" << false << all("", "_0001_0003", "T", "T") << 0;
        QTest::newRow("all declared, Todas with a group: the group's branches from the server")
            << allParameters << "grupo"
            << "" << true << all("0000000001", "_0005_0007", "T", "S") << 1;
        QTest::newRow("all declared, Todas with a group without branches: empty lists")
            << allParameters << "grupo vazio"
            << "" << false << all("0000000002", "", "T", "T") << 1;
        // A picked list is passed on unchanged, so it keeps its closing underscore, unlike a list
        // that the screen builds.
        QTest::newRow("all declared, Lista: the picked text as it is")
            << allParameters << "lista"
            << "_000100001_000300002_" << false << all("", "_0001_0003_", "_000100001_000300002_", "T") << 0;
        // With the host in per-branch mode the list starts out holding the host's own branch,
        // 0004, with an underscore on both sides.
        QTest::newRow("all declared, per-branch mode without a pick") << allParameters << "por filial"
                                                                      << "" << true << all("", "_0004_", "T", "S") << 0;
        // P_OUTRO is a name the screen does not know: it must stay without a value and cause no
        // error. The other names come in a mixed order to show that filling goes by name and not
        // by position.
        QTest::newRow("some declared: only those, an unknown one left alone")
            << QStringList{"L_SERVICO2", "P_OUTRO", "P_DTMESAPROVFIN", "L_FILIAL1"} << "todas"
            << "_000100001_" << false
            << QVariantMap{{"L_SERVICO2", "_000100001_"},
                           {"P_OUTRO", QVariant()},
                           {"P_DTMESAPROVFIN", to},
                           {"L_FILIAL1", "_0001_0003"}}
            << 0;
        // The query for the group's branches does not depend on the report declaring a branch
        // parameter, hence one call although nothing is filled.
        QTest::newRow("none declared: the group's branches are still asked for") << QStringList{} << "grupo"
                                                                                 << "" << false << QVariantMap{} << 1;
    }

    void queryParameters()
    {
        QFETCH(QStringList, declares);
        QFETCH(QString, state);
        QFETCH(QString, services);
        QFETCH(bool, approvedOnly);
        QFETCH(QVariantMap, expected);
        QFETCH(int, groupCalls);
        // The form takes the host's mode when it is built, so the one from init is deleted and a
        // new one is created after the host has been changed.
        if (state == "por filial") {
            delete frm;
            h->perBranch = true;
            h->branch = "0004";
            frm = new TfrmMatAprovCard(&h->mainWindow);
        }
        h->reportDeclares = declared(declares);
        showForm();
        if (state == "grupo")
            frm->medCdGrupo->setText("0000000001");
        if (state == "grupo vazio")
            frm->medCdGrupo->setText("0000000002");
        if (state == "lista") {
            frm->rbtListaFili->setChecked(true);
            frm->stListaFili = "_0001_0003_";
        }
        // The picked services are set apart from the branch state, so a row can combine all
        // branches with a chosen list of services.
        if (!services.isEmpty()) {
            frm->rbtListaServ->setChecked(true);
            frm->stListaServ = services;
        }
        frm->depMesCardIni->setText("01/04/2026");
        frm->depMesCardFin->setText("01/06/2026");
        frm->chbCardAprov->setChecked(approvedOnly);
        for (int run = 1; run <= 2; ++run) { // a second run behaves the same and asks the server again
            frm->sbtPreview->click();
            QCOMPARE(h->errors, QStringList());
            QCOMPARE(h->reportRuns.size(), run);
            const auto &r = h->reportRuns.last();
            QVERIFY(r.proceed);
            // The values are compared as a map and the names separately as a list, because a map
            // loses the order of declaration.
            QVariantMap got;
            QStringList order;
            for (const ReportParam &p : r.params.items()) {
                got[p.name] = p.value;
                order << p.name;
                // Dates must arrive as QDateTime and not as QDate or text, and the rest as
                // QString. A parameter left unfilled has no type to check.
                if (p.value.isValid())
                    QCOMPARE(p.value.metaType(), p.type == ReportParamType::Date ? QMetaType::fromType<QDateTime>()
                                                                                 : QMetaType::fromType<QString>());
            }
            QCOMPARE(order, declares);
            QCOMPARE(got, expected);
            // The count grows with the runs: a row with one call per run shows 1 after the first
            // and 2 after the second, so the group's branches are not kept from the previous run.
            QCOMPARE(callsOf("getFiliaisdoGrupo"), groupCalls * run);
        }
        if (groupCalls) {
            const auto calls = server->calls();
            // The server receives the full group code and the operator, who decides which of the
            // group's branches come back.
            QCOMPARE(calls.last().arguments, QVector<QVariant>({frm->medCdGrupo->text(), "MATRIZ"}));
        }
        // Without a group the value must be an empty string and not null, because in SQL a
        // comparison with null is not true and the query would behave differently.
        if (expected.contains("P_CDGRUPO"))
            QVERIFY(!expected["P_CDGRUPO"].isNull() &&
                    !h->reportRuns.last().params.ParamByName("P_CDGRUPO").value.isNull());
    }

    // Each branch adds an underscore and four digits, so three of them give 3 x 5 = 15 characters.
    // The third branch, 0010, exists only for this test.
    void threeBranchesGiveFifteenCharacters()
    {
        QSqlQuery q(QSqlDatabase::database(host::LocalDatabaseConnection));
        QVERIFY(q.exec("INSERT INTO FILIAL VALUES ('0010', 'Dez')"));
        QVERIFY(q.exec("INSERT INTO FILIOPER VALUES ('MATRIZ', '0010')"));
        // The local database is shared with the other tests. A destructor removes the extra branch
        // even when a failing QCOMPARE returns early from the function.
        const struct Undo {
            ~Undo()
            {
                QSqlQuery u(QSqlDatabase::database(host::LocalDatabaseConnection));
                u.exec("DELETE FROM FILIOPER WHERE CDFILIAL = '0010'");
                u.exec("DELETE FROM FILIAL WHERE CDFILIAL = '0010'");
            }
        } undo;
        showForm();
        frm->depMesCardIni->setText("01/04/2026");
        frm->depMesCardFin->setText("01/04/2026");
        frm->sbtPrint->click();
        QCOMPARE(h->reportRuns.size(), 1);
        const QString list = h->reportRuns[0].params.ParamByName("L_FILIAL1").value.toString();
        QCOMPARE(list, QString("_0001_0003_0010"));
        QCOMPARE(list.size(), 15);
        QCOMPARE(h->reportRuns[0].params.ParamByName("L_FILIAL2").value.toString(), list);
    }

    void anOperatorWithoutBranchesGetsEmptyLists()
    {
        // The operator is changed after the form was built, which works because the branches are
        // looked up when the report is asked for. NINGUEM has no row in FILIOPER.
        h->op = "NINGUEM";
        showForm();
        frm->depMesCardIni->setText("01/04/2026");
        frm->depMesCardFin->setText("01/04/2026");
        frm->sbtPrint->click();
        QCOMPARE(h->reportRuns.size(), 1);
        // The parameter has to be filled with an empty string; leaving it unset would be a
        // different outcome.
        QCOMPARE(h->reportRuns[0].params.ParamByName("L_FILIAL1").value, QVariant(QString("")));
        QCOMPARE(h->reportRuns[0].params.ParamByName("L_FILIAL2").value, QVariant(QString("")));
    }

    void aServerErrorForTheGroupsBranchesStopsBeforeAnyParameter()
    {
        server->answer = [](const QString &method, QVector<QVariant> &args) -> QVariant {
            // The other methods still get the normal answer, so the group passes validation and
            // the failure comes only from the query for its branches.
            if (method == "getFiliaisdoGrupo")
                return QVariantList{false, "Banco de dados indisponível."};
            return answer(method, args);
        };
        showForm();
        frm->medCdGrupo->setText("0000000001");
        frm->depMesCardIni->setText("01/04/2026");
        frm->depMesCardFin->setText("01/04/2026");
        bool reached = false;
        // Replaces the host's runner and calls the callback itself, to look at the parameters at
        // the moment it throws. The group's branches have to be fetched before the first value is
        // set, so a failure leaves the parameters untouched.
        h->reportRunner = [&](const host::ReportRequest &request) {
            host::ReportParams params(declared(allParameters));
            bool proceed = true;
            try {
                request.beforeGetQueryParams(params, proceed);
            } catch (...) {
                for (const ReportParam &p : params.items())
                    QVERIFY2(p.value.isNull(), qPrintable(p.name));
                // Reached only when no parameter had a value: a failing QVERIFY2 returns from the
                // lambda first, and the check on this flag after the click then fails as well.
                reached = true;
                // Passed on so that the error takes the usual way to the host's display, where the
                // last check finds it.
                throw;
            }
        };
        frm->sbtPreview->click();
        QVERIFY(reached);
        QCOMPARE(h->errors, QStringList{"Banco de dados indisponível."});
    }

    void aMissingReportDefinitionIsReportedWithTheScreensMessage()
    {
        // The real runner is pointed at a folder without any definition. The text is the screen's
        // own Arq_Rel_Err entry, with the report code and this folder in place of the two %s.
        QTemporaryDir empty;
        ScriptedReportUi ui;
        ReportRunner runner(empty.path(), ui);
        h->reportRunner = [&](const host::ReportRequest &r) { runner.run(r); };
        showForm();
        frm->depMesCardIni->setText("01/04/2026");
        frm->depMesCardFin->setText("01/04/2026");
        frm->sbtPreview->click();
        QCOMPARE(h->errors,
                 QStringList{QString("O arquivo contendo a definição do relatório de código 'QMV31510' não foi "
                                     "encontrado no diretório '%1'.")
                                 .arg(empty.path())});
        // The missing file is noticed before the user is asked for a title.
        QCOMPARE(ui.prompts, QStringList());
    }

    void theReportOfTheRealServerIsSavedAsPdf_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QDate today = QDate::currentDate();
        QStringList months;
        // Last month, this month and the next, matching the range typed into the form, so the
        // expected texts move along with the current date.
        for (int m : {-1, 0, 1})
            months << today.addMonths(m).toString("MM/yyyy");
        QTest::newRow("head office, group 1")
            << "MATRIZ"
            << "m"
            << (QStringList{"Aprovações do trimestre", "Filial: 0001 - Filial Porto Alegre",
                            "Filial: 0002 - Filial Curitiba", "Filial: 0003 - Filial Florianópolis",
                            "Filial: 0004 - Filial Joinville", "Serviço: 00001 - Almoço", "Serviço: 00002 - Jantar",
                            "Serviço: 00003 - Lanche da Tarde", "Emitido por MATRIZ - Operador da Matriz",
                            "Total geral — Aprovados pela matriz: 3 Não aprovados: 27", "Página 1 de"} +
                months)
            << QStringList{"0005 - Filial", "0009 - Filial"};
        // The test picks 0001 and 0002 for this operator, but only 0001 may be printed. The texts
        // that must be absent show that naming a branch does not give access to it.
        QTest::newRow("a branch operator naming another branch")
            << "FILIAL01"
            << "f"
            << (QStringList{"Filial: 0001 - Filial Porto Alegre", "Serviço: 00002 - Jantar",
                            "Total geral — Aprovados pela matriz: 0 Não aprovados: 6"} +
                months)
            << QStringList{"0002 - Filial", "Curitiba", "0003 - Filial", "0004 - Filial"};
    }

    // Goes the whole way: demo data in a real server, a login, the form's filters, the report
    // definitions of the source tree, and finally the text read back from the PDF.
    void theReportOfTheRealServerIsSavedAsPdf()
    {
        QFETCH(QString, op);
        QFETCH(QString, password);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ServerFixture real;
        appserver::fillDemoData(real.db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, QDate::currentDate());
        h->op = op;
        // The form exists already, built by init with the scripted server's port. Changing port
        // and token still takes effect because the connection is opened when the screen is
        // activated, which happens in showForm.
        h->serverPort = real.port();
        h->token = rpc::RpcClient("127.0.0.1", real.port(), rpc::ClientSecurity::plainText()).login(op, password).token;
        QTemporaryDir out;
        ScriptedReportUi ui;
        ui.title = "Aprovações do trimestre";
        ui.saveFile = out.filePath("aprovacoes.pdf");
        // Looks for the reports folder relative to this test's source, so the definitions used are
        // the project's own and not copies.
        ReportRunner runner(QFINDTESTDATA("../../reports"), ui);
        h->reportRunner = [&](const host::ReportRequest &r) { runner.run(r); };
        showForm();
        if (op == "MATRIZ") {
            // Head office chooses a group, and the branch list then comes from the server; the
            // branch operator gives a picked list instead. Both ways of filling the parameters
            // meet real data this way.
            frm->medCdGrupo->setText("0000000001");
        } else {
            frm->rbtListaFili->setChecked(true);
            frm->stListaFili = "_0001_0002_";
        }
        const QDate today = QDate::currentDate();
        frm->depMesCardIni->setText(today.addMonths(-1).toString("dd/MM/yyyy"));
        frm->depMesCardFin->setText(today.addMonths(1).toString("dd/MM/yyyy"));
        frm->sbtSalvarComo->click();
        QCOMPARE(h->errors, QStringList());
        // Also fixes the order: first the title, asked with the screen's own caption and prompt
        // and with the window title as the suggestion, then the file, with the report code as the
        // suggested name.
        QCOMPARE(ui.prompts,
                 QStringList({"Título do relatório|Informe o título do relatório:|Aprovação do Cardápio pela "
                              "Matriz",
                              "save:QMV31510"}));
        QVERIFY(QFile::exists(ui.saveFile));
        const QString text = pdfText(ui.saveFile);
        for (const QString &s : present)
            QVERIFY2(text.contains(s), qPrintable(s + " missing from:\n" + text));
        for (const QString &s : absent)
            QVERIFY2(!text.contains(s), qPrintable(s + " present in:\n" + text));
        // Making the report must leave the screen's connection open for the next one.
        QCOMPARE(frm->netAprovCard.Connected(), true);
    }

    void opensOverTheMiddleOfTheMainWindow()
    {
        // Rebuilt so that the form is created and shown over a main window that already has its
        // final position.
        delete frm;
        h->mainWindow.setGeometry(60, 40, 700, 600); // within the test screen of 800 x 800
        frm = new TfrmMatAprovCard(&h->mainWindow);
        frm->show();
        const QPoint offset = frm->geometry().center() - h->mainWindow.geometry().center();
        // The two distances are added, so 4 across and 5 down count as 9 and pass. The margin
        // allows for rounding and window frames.
        QVERIFY2(offset.manhattanLength() <= 10, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    void closingReleasesTheWindowAndEndsTheModalCall()
    {
        QPointer<TfrmMatAprovCard> shown;
        // Queued first, since criaMatAprovCard blocks until its window closes. activeModalWidget
        // finds the window built by that call; the form made by init is never shown here.
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<TfrmMatAprovCard *>(QApplication::activeModalWidget());
            if (shown)
                QTest::keyClick(shown, Qt::Key_Escape);
        });
        report::criaMatAprovCard();
        QVERIFY(shown);
        // The window is closed but not yet destroyed, so the global still points to it. It goes
        // only when the deferred deletions run below.
        QCOMPARE(frmMatAprovCard, shown.data());
        QVERIFY(h->errors.isEmpty()); // connected at activation
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown.isNull());
    }

    // The print dialog closes with Escape and the report screen with a second Escape at once. The
    // activation that the window system gives back for the dialog's close reaches the report
    // screen only after it closed, before its release has run: the activation handler must not
    // reconnect the closed screen, whose release would then run inside the connection's wait.
    void aLateActivationOfTheClosedScreenRunsNoHandler()
    {
        // Leaves the window of criaMatAprovCard as the only report screen. The null keeps cleanup
        // from deleting this form again.
        delete frm;
        frm = nullptr;
        QPointer<TfrmMatAprovCard> report;
        int printDialogs = 0;
        h->reportRunner = [&](const host::ReportRequest &request) {
            QDialog print(request.owner); // stands for the system's print dialog
            print.setModal(true);
            // The dialog is given as the context object, so the timer is dropped if the dialog is
            // gone before it fires.
            QTimer::singleShot(0, &print, [&print] { QTest::keyClick(&print, Qt::Key_Escape); });
            print.exec();
            ++printDialogs;
        };
        // Runs inside the modal loop of criaMatAprovCard, which sets the global before that loop
        // starts. The click returns only after the print dialog has closed, so the second Escape
        // follows with no event processing in between.
        QTimer::singleShot(0, [&] {
            report = frmMatAprovCard;
            report->depMesCardIni->setText("01/04/2026");
            report->depMesCardFin->setText("01/06/2026");
            report->sbtPrint->click();
            QTest::keyClick(report, Qt::Key_Escape);
        });
        report::criaMatAprovCard();
        QCOMPARE(printDialogs, 1);
        // Closed and hidden but still alive: the deletion is pending, which is exactly the state
        // in which the late activation arrives.
        QVERIFY(report);
        QVERIFY(!report->isVisible());
        // Taken after the close, so that the checks made by the normal activation are not counted.
        // An unchanged number afterwards means that the screen did not connect again.
        const int tokenChecks = server->tokenChecks();

        // Delivers the late activation by hand, so the test does not depend on the timing of the
        // window system.
        QApplication::setActiveWindow(report);

        QCOMPARE(server->tokenChecks(), tokenChecks);
        QVERIFY(h->errors.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(report.isNull());
        // Destroying the window also resets the global, so later code does not find a dangling
        // pointer.
        QCOMPARE(frmMatAprovCard, nullptr);
    }
};

QTEST_MAIN(TestReportScreen)
#include "tst_reportscreen.moc"
