/*
 * Checks how the approval screen is built: its message table, layout, data-set fields, grid
 * columns and marker images, plus two behaviours, the Escape key and the print button. Before each
 * test a scripted host and server are created and the screen is opened through
 * approval::criaLibCardFilial, which publishes it in the global frmAprovCardMat. The tests then
 * read the public members of the screen directly. The scripted operator has no access, so what
 * they see is the locked state of the screen. After each test the screen is closed and its globals
 * must be reset before host and server go away.
 */
#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/Panel.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using ds::FieldKind;

class TestApprovalScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHost> h;
    // The host needs the port of this server before the screen is created, because the screen
    // connects while it opens.
    std::unique_ptr<ScriptedServer> server;
    // Borrowed from the global frmAprovCardMat and dangling once the screen is closed; init() sets
    // it again for the next test.
    TfrmAprovCardMat *frm = nullptr;

    // Expected content of the message table. An entry is a key, a bar and the text, and Msg()
    // looks the text up by its key: "FILIAL_INF" gives "Filial deve ser informada.". The order
    // counts, since the test compares index by index, so a message added to the screen needs its
    // line here at the same position. %1 and %2 are places the screen fills in and must stay in
    // the text.
    static QStringList approvalMessages()
    {
        return {
            "GRUPO_N_CAD|Agrupamento de Filiais não cadastrado.",
            "FILIAL|Filial",
            "SERVICO|Serviço",
            "CARD_INF|Cardápio deve ser informado.",
            "CONF_CAD_APROV|Os cardápios já aprovados serão desconsiderados. Confirma operação?",
            "CONFIRMA|Confirmação",
            "FILIAL_INF|Filial deve ser informada.",
            "SERV_INF|Serviço deve ser informado.",
            "MES_INF|Mês do cardápio deve ser informado.",
            "OBS_INF_CONF|Nenhum cardápio foi selecionado para aprovação. Confirma observação geral?",
            "CONFIRMA_OP|Confirma operação?",
            "OBS_INF_CANC|Nenhum cardápio foi selecionado para cancelamento. Confirma observação geral?",
            "CONF_CAD_CANC|Os cardápios já cancelados serão desconsiderados. Confirma operação?",
            "OPER_SEM_ACESSO|Operador não pertence ao grupo de operadores com permissão de liberação e revisão de "
            "cardápio descentralizado.",
            "DATA_LIMITE|Data limite para aprovação do cardápio pela matriz expirada.",
            "DATA_EXPIRADA|Data de aprovação pela matriz expirada.",
            "N_FILI_CAD|Não há filial cadastrada.",
            "N_SERV_CAD|Não há serviço cadastrado.",
            "V_Reg_Serv|Verificando registros no servidor...",
            "Aprov_card|Aprovando cardápios...",
            "Canc_aprov|Cancelando aprovações...",
            "Grav_Obs|Gravando observações...",
            "TIPOCUS_INF|Tipo de Custo deve ser informado.",
            "VERIFICA_RESTR|Serão aprovados somente os cardápios das filiais que não infrigiram nenhuma restrição "
            "contratual, conforme parametrizado para a filial na tela \"Parâmetros do Planejamento\".",
            "RESTRICAO_CARD|Operação bloqueada! O cardápio infringiu as restrições contratuais. Deseja visualizar?",
            "EXISTE_RESTRICAO|\r\nAlguns cardápios não foram aprovados por terem infrigido restrições contratuais. Ao "
            "selecionar o cardápio não aprovado (coluna \"Aprovação da Matriz\" em branco) , as restrições serão "
            "exibidas.",
            // The screen's own, after the table it keeps whole and in order.
            "DESCARTA_ALT|Há alterações que não foram gravadas. Deseja descartá-las?",
            "RESUMO_APROV|%1 de %2 cardápios marcados foram aprovados. Não foram aprovados:",
            "RESUMO_CANC|%1 de %2 cardápios marcados tiveram a aprovação cancelada. Não foram cancelados:",
            "E_MAIS|e mais %1",
            "MOT_JA_APROV|já estava aprovado pela matriz",
            "MOT_APROV_OUTRO|aprovado por %1 em %2, depois que a tela foi carregada",
            "MOT_FILIAL|não aprovado pela filial",
            "MOT_PRAZO|data limite para aprovação pela matriz expirada",
            "MOT_RESTR|infringiu restrições contratuais",
            "MOT_NAO_APROV|não aprovado pelo servidor",
            "MOT_NAO_ESTAVA|não estava aprovado pela matriz",
            "MOT_NAO_CANC|aprovação não cancelada pelo servidor",
            "MOT_NAO_ENCONTRADO|não está mais entre os cardápios da seleção",
            "CARD_EXPIRADOS|Cardápios marcados com a data limite expirada:",
        };
    }

private slots:
    // The steps depend on each other: the server picks its port, the host takes it over, and only
    // then is the screen created. If creation fails, frm is null and the check stops the test
    // before it touches the screen.
    void init()
    {
        h = std::make_unique<ScriptedHost>();
        server = ScriptedServer::forScreens();
        h->serverPort = server->port();
        approval::criaLibCardFilial();
        frm = frmAprovCardMat;
        QVERIFY(frm);
    }

    // Closing the screen has to reset both globals, or the next init() would find an old screen
    // still registered. This also holds after a test that has already closed the screen itself.
    // Host and server are released last, as the screen uses both while it closes.
    void cleanup()
    {
        h->closeScreens();
        QVERIFY(!boCriado);
        QCOMPARE(frmAprovCardMat, nullptr); // the screen's pointer goes with its window
        endScreenTest(h, server);
    }

    // The sizes are compared first, so the loop cannot index past the end of a shorter table. The
    // last check shows that Msg() strips the key and the bar but keeps the line break that starts
    // the text.
    void messageTableHoldsEveryEntryInItsStoredOrder()
    {
        const QStringList expected = approvalMessages();
        QCOMPARE(frm->msgPadrao.Messages.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(frm->msgPadrao.Messages[i], expected[i]);
        QVERIFY(frm->msgPadrao.Msg("EXISTE_RESTRICAO").startsWith("\r\nAlguns"));
    }

    // Pins the layout in pixels; several numbers depend on each other, so moving one control means
    // checking its neighbours. The data group is 659 wide and the menu panel starts at x 659,
    // which leaves 714 - 659 = 55 for the menu. The branch group ends at 6 + 645 = 651 and the
    // cost type group at 280 + 371 = 651, so their right edges line up. The grid panel ends at 155
    // + 208 = 363, two pixels inside the height of 365.
    void windowAndInheritedControls()
    {
        QCOMPARE(frm->windowTitle(), QString("Aprovação do Cardápio pela Matriz"));
        QCOMPARE(frm->size(), QSize(714, 365));
        QCOMPARE(frm->lblCodTela->text(), QString("QMV31500"));
        QCOMPARE(frm->lblCodTela->width(), 50);
        QCOMPARE(frm->grbDadosRel->size(), QSize(659, 365));
        QCOMPARE(frm->panMenu->x(), 659);
        QCOMPARE(frm->panMenu->height(), 365);
        QCOMPARE(frm->panHelp->y(), 150);
        QCOMPARE(frm->panBotoes->height(), 128);
        QCOMPARE(frm->sbtCancel->y(), 107);
        QCOMPARE(frm->sbtCancela->geometry(), QRect(4, 25, 40, 21));
        QCOMPARE(frm->sbtImprimir->geometry(), QRect(4, 66, 40, 21));
        QCOMPARE(frm->sbtCancela->toolTip(), QString("Cancelar"));
        QCOMPARE(frm->sbtImprimir->toolTip(), QString("Imprimir"));
        QCOMPARE(frm->panTop->height(), 140);
        QCOMPARE(frm->panGrid->geometry(), QRect(2, 155, 655, 208));
        QCOMPARE(frm->medCdGrupo->geometry(), QRect(147, 3, 90, 21));
        QCOMPARE(frm->grbFilial->geometry(), QRect(6, 27, 645, 44));
        QCOMPARE(frm->grbTipoCusto->geometry(), QRect(280, 71, 371, 66));
        QCOMPARE(frm->btpMes->Title(), QString("Mês"));
        QCOMPARE(frm->btpMes->EmptyError(), QString("Não há cardápio cadastrado."));
        QCOMPARE(frm->btpGrupo->Title(), QString("Agrupamento de Filiais"));
        QCOMPARE(frm->btpGrupo->EmptyError(), QString("Não há Agrupamento de Filiais cadastrado."));
        QCOMPARE(frm->btpGrupo->DataSource(), &frm->dtsAgrupFili);
        QCOMPARE(frm->btpMes->DataSource(), &frm->dtsMesCard);
        // The buddy is the control that receives the focus when the label's shortcut key is used.
        QCOMPARE(frm->lblGrupFili->buddy(), frm->medCdGrupo);
        QVERIFY(frm->grbFilial->font().bold());
        QVERIFY(frm->rbtTodosFili->font().bold());
        QVERIFY(!frm->depMesCard->font().bold());
        // The day names run from Sunday to Saturday, so the first and last entries show where the
        // week starts.
        QCOMPARE(frm->depMesCard->NomeSemana().first(), QString("Domingo"));
        QCOMPARE(frm->depMesCard->NomeSemana().last(), QString("Sábado"));
    }

    // Despite its name, this looks at the screen as init() leaves it, with the answer about access
    // already refused. Confirm and cancel are therefore disabled while print stays enabled, since
    // printing does not depend on access. The main connection is open, the cost connection is not,
    // and no approval rows have been loaded.
    void initialStateBeforeAnyStartUpLogic()
    {
        QVERIFY(h->errors.isEmpty());
        QVERIFY(frm->netAprovCardMatr.Connected());
        QVERIFY(!frm->netCustProd.Connected());
        QVERIFY(!frm->sbtConfirma->isEnabled());
        QVERIFY(!frm->sbtCancela->isEnabled());
        QVERIFY(frm->sbtImprimir->isEnabled());
        QVERIFY(frm->rbtTodosFili->isChecked());
        QVERIFY(frm->rbtTodosServ->isChecked());
        QVERIFY(!frm->rbtListaFili->isChecked());
        QVERIFY(!frm->btnFilial->isEnabled());
        QVERIFY(!frm->btnServico->isEnabled());
        QVERIFY(!frm->edtNmGrupo->isEnabled());
        QVERIFY(frm->medCdGrupo->text().isEmpty());
        // Both lists are empty because "all branches" and "all services" are selected; for the
        // same reason the two list buttons are disabled.
        QVERIFY(frm->stListaFili.isEmpty());
        QVERIFY(frm->stListaServ.isEmpty());
        QCOMPARE(frm->chMarcaTodos, QChar('N'));
        QVERIFY(!frm->OperadorTemAcesso());
        QVERIFY(!frm->cdsAprovCardMatr.Active());
        QVERIFY(frm->imgCheck->isHidden());
        QVERIFY(frm->imgUnC->isHidden());
    }

    // The length limit of an edit has to agree with the field behind it. The memo accepts 2000
    // characters, the size of DSGERAPROCARDMATR, which is the second field of cdsObservacao and so
    // has index 1. The note on a single row is a different field and holds 80.
    void limitsOfTheEditableTexts()
    {
        QCOMPARE(frm->medCdGrupo->maxLength(), 10);
        QCOMPARE(frm->dbmObs->MaxLength(), 2000);
        QCOMPARE(frm->dbmObs->DataField(), QString("DSGERAPROCARDMATR"));
        QCOMPARE(frm->cdsAprovCardMatr.fieldDefs()[frm->cdsAprovCardMatr.FieldIndex("DSOBSAPROCARDMATR")].size, 80);
        QCOMPARE(frm->cdsObservacao.fieldDefs()[1].size, 2000);
    }

    // The three lists are parallel: entry i of each describes column i. "Código" and "Nome" appear
    // twice, first for the branch and then for the service, so only the field name tells the
    // columns apart. The widths add up to 631, which fits the 655 pixels of the grid panel.
    void gridShowsItsEightColumns()
    {
        const QStringList fields = {"IDMARCADO", "CDFILIAL",      "NMFILIAL",      "CDSERVFILI",
                                    "NMSERVICO", "DTAPROVFILIAL", "DTAPROVMATRIZ", "DSOBSAPROCARDMATR"};
        const QList<int> widths = {17, 36, 77, 36, 82, 111, 146, 126};
        const QStringList titles = {"\u2714",
                                    "Código",
                                    "Nome",
                                    "Código",
                                    "Nome",
                                    "Aprovação da Filial",
                                    "Aprovação da Matriz",
                                    "Observação da Matriz"};
        // Checked before the loop because the loop indexes Columns() up to 7.
        QCOMPARE(frm->dbgDados->Columns().size(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(frm->dbgDados->Columns()[i].FieldName, fields[i]);
            QCOMPARE(frm->dbgDados->columnWidth(i), widths[i]);
            QCOMPARE(frm->dbgDados->model()->headerData(i, Qt::Horizontal).toString(), titles[i]);
        }
        QVERIFY(frm->dbgDados->hasOption(ui::dgEditing));
        QVERIFY(!frm->dbgDados->hasOption(ui::dgIndicator));
        QVERIFY(!frm->dbgDados->hasOption(ui::dgRowSelect));
        QVERIFY(!frm->dbgDados->hasOption(ui::dgMultiSelect));
        QVERIFY(!frm->dbgDados->horizontalHeader()->font().bold());
        QCOMPARE(frm->dbgDados->dataSource(), &frm->dtsAprovCardMatr);
        QCOMPARE(frm->cdsAprovCardMatr.FieldCount(), 15); // carried but not all shown
    }

    // A field is written as name, colon, kind and size: d is a date and time, f a fixed string, c
    // a calculated field and s what remains. Dates carry no size. CDFILIAL:s4 is thus a plain
    // string of four characters, and DTAPROVFILIAL:c50 a calculated one of fifty.
    void dataSetsAreDeclaredFieldByField_data()
    {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("fields");
        QTest::newRow("cdsAprovCardMatr")
            << "cdsAprovCardMatr"
            << "DTLIMAPROVMATR:d IDMARCADO:f1 CDFILIAL:s4 NMFILIAL:s30 CDSERVFILI:s5 NMSERVICO:s40 DTAPROCARDFILI:d "
               "CDOPERAPROCARDMATR:s12 NMOPERADOR:s40 DTAPROCARDMATR:d DSOBSAPROCARDMATR:s80 DTMESCARDAPROV:d "
               "DTAPROVFILIAL:c50 DTAPROVMATRIZ:c50 IDRESTRAPROVCARD:s1";
        QTest::newRow("cdsObservacao") << "cdsObservacao"
                                       << "DTMESCARDAPROVMATR:d DSGERAPROCARDMATR:s2000";
        QTest::newRow("cdsMesCard") << "cdsMesCard"
                                    << "DTMESCARD:s18 DTORDENA:d NMMES:c15";
        QTest::newRow("cdsParametros") << "cdsParametros"
                                       << "CDTIPOCUSTO:s2";
        QTest::newRow("cdsAgrupFili") << "cdsAgrupFili"
                                      << "CDGRUPFILI:s10 NMGRUPFILI:s40";
        QTest::newRow("cdsFilial") << "cdsFilial"
                                   << "IDMARCADO:f1 CDFILIAL:s4 NMFILIAL:s30";
        QTest::newRow("cdsServico") << "cdsServico"
                                    << "IDMARCADO:f1 CDCHAVE:s9 NMFILIAL:s30 CDSERVFILI:s5 NMSERVICO:s40";
    }

    // Builds the same notation from the live field definitions and compares it as one string, so a
    // wrong order fails just like a wrong size. The data set name must be a key of the map below:
    // a lookup in a const QMap gives a null pointer for an unknown key, and the loop would
    // dereference it.
    void dataSetsAreDeclaredFieldByField()
    {
        QFETCH(QString, dataSet);
        QFETCH(QString, fields);
        const QMap<QString, ds::ClientDataSet *> sets = {{"cdsAprovCardMatr", &frm->cdsAprovCardMatr},
                                                         {"cdsObservacao", &frm->cdsObservacao},
                                                         {"cdsMesCard", &frm->cdsMesCard},
                                                         {"cdsParametros", &frm->cdsParametros},
                                                         {"cdsAgrupFili", &frm->cdsAgrupFili},
                                                         {"cdsFilial", &frm->cdsFilial},
                                                         {"cdsServico", &frm->cdsServico}};
        QStringList actual;
        for (const ds::FieldDef &f : sets[dataSet]->fieldDefs()) {
            // The calculated flag is tested first, so a calculated field reads as c whatever its
            // kind is. IDMARCADO is not calculated and is a fixed string of size 1, which gives
            // IDMARCADO:f1.
            const QString kind = f.calculated                       ? "c"
                                 : f.kind == FieldKind::DateTime    ? "d"
                                 : f.kind == FieldKind::FixedString ? "f"
                                                                    : "s";
            actual << f.name + ":" + kind + (f.kind == FieldKind::DateTime ? QString() : QString::number(f.size));
        }
        QCOMPARE(actual.join(' '), fields);
    }

    // These settings belong to a data set and not to a field name. CDFILIAL has an edit mask and a
    // display width of 6 in the approval rows, but no mask and a width of 5 in the branch list.
    void fieldSettingsThatControlsUse()
    {
        const auto def = [&](ds::ClientDataSet &s, const char *name) { return s.fieldDefs()[s.FieldIndex(name)]; };
        QCOMPARE(def(frm->cdsAprovCardMatr, "CDFILIAL").editMask, QString(">aaaa;0; "));
        QCOMPARE(def(frm->cdsAprovCardMatr, "CDFILIAL").displayWidth, 6);
        QCOMPARE(def(frm->cdsAprovCardMatr, "IDMARCADO").providerFlags, 0);
        QCOMPARE(def(frm->cdsAprovCardMatr, "IDRESTRAPROVCARD").providerFlags, ds::DefaultProviderFlags);
        QCOMPARE(def(frm->cdsMesCard, "DTMESCARD").displayWidth, 10);
        // DTORDENA travels with the months but is hidden from the user, as is CDCHAVE in the
        // service list.
        QVERIFY(!def(frm->cdsMesCard, "DTORDENA").visible);
        // The label is a single blank and not an empty string; the comparison tells the two apart.
        QCOMPARE(def(frm->cdsMesCard, "NMMES").displayLabel, QString(" "));
        QCOMPARE(def(frm->cdsFilial, "CDFILIAL").displayWidth, 5);
        QVERIFY(def(frm->cdsFilial, "CDFILIAL").editMask.isEmpty());
        QVERIFY(def(frm->cdsFilial, "IDMARCADO").readOnly);
        QVERIFY(def(frm->cdsServico, "CDCHAVE").readOnly);
        QVERIFY(!def(frm->cdsServico, "CDCHAVE").visible);
        QCOMPARE(def(frm->cdsAgrupFili, "NMGRUPFILI").displayWidth, 43);
        // The scripted operator has no access: the start-up switched automatic editing off.
        QVERIFY(!frm->dtsAprovCardMatr.AutoEdit());
        QVERIFY(!frm->dtsObservacao.AutoEdit());
    }

    // Samples single pixels, given as x and y from 0 to 15, instead of comparing whole images. The
    // corners (0, 0) and (15, 15) lie outside the box and show the olive ground. The point (7, 7)
    // is white in the empty box, while (7, 8) is black in the ticked one, so exchanged images
    // would fail.
    void markerGlyphsAreCheckBoxesOnOlive()
    {
        const QImage check = frm->imgCheck->pixmap().toImage();
        const QImage empty = frm->imgUnC->pixmap().toImage();
        QCOMPARE(check.size(), QSize(16, 16));
        QCOMPARE(empty.size(), QSize(16, 16));
        const QColor olive(128, 128, 0);
        QCOMPARE(QColor(check.pixel(0, 0)), olive);
        QCOMPARE(QColor(empty.pixel(15, 15)), olive);
        QCOMPARE(QColor(empty.pixel(2, 5)), QColor(Qt::black));   // top-left edge
        QCOMPARE(QColor(empty.pixel(7, 7)), QColor(Qt::white));   // empty inside
        QCOMPARE(QColor(check.pixel(7, 8)), QColor(Qt::black));   // the tick
        // Only black is ruled out here, so the exact shade of the light edge is left open.
        QVERIFY(QColor(empty.pixel(13, 7)) != QColor(Qt::black)); // light right edge
    }

    // Sends the same key twice and changes only boTemAcesso in between, so the flag alone explains
    // the different outcome.
    void withoutAccessTheBaseKeyHandlerIsNotReached()
    {
        // Qt reports a focus widget only while a window of the application is active, so the focus
        // check below needs this wait.
        h->mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h->mainWindow));
        frm->medCdGrupo->setFocus();
        QCOMPARE(QApplication::focusWidget(), frm->medCdGrupo);
        QTest::keyClick(frm->medCdGrupo, Qt::Key_Escape);
        QVERIFY(boCriado); // Escape would have closed the screen
        frm->boTemAcesso = true;
        QTest::keyClick(frm->medCdGrupo, Qt::Key_Escape);
        // The closed screen is deleted through a posted event, which has to be delivered by hand
        // because no event loop runs between test lines. From here on frm must not be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!boCriado);
    }

    // click() does not return while the modal screen is open, so the check has to be queued
    // beforehand. The timer fires inside the event loop of the modal screen, notes its object name
    // and closes it, which lets click() return.
    void printOpensTheReportScreenModally()
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // A modal window with another name is closed too, so a wrong screen ends in a failed
            // check and not in a test that hangs.
            seen = modal && modal->objectName() == "TfrmMatAprovCard";
            if (modal)
                modal->close();
        });
        frm->sbtImprimir->click();
        QVERIFY(seen);
        QVERIFY(h->errors.isEmpty());
    }
};

QTEST_MAIN(TestApprovalScreen)
#include "tst_approvalscreen.moc"
