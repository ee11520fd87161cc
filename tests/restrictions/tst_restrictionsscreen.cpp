// The restrictions screen as the host runs it: its package found by the shell's loader, opened
// with the approval screen's parameters, judging the demo company's menus on the real server.

#include "appserver/DemoData.h"
#include "platform/rpc/RpcClient.h"
#include "shell/MainWindow.h"
#include "shell/PackageLoader.h"
#include "tests/shell/PackageFolder.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTableView>
#include <QtTest>

// Demo company, this month: 0001 is not restricted; 0006 is restricted to 18,00 a meal under
// "Custo Contratual", its service 00001 costs 19,50 and 00002 15,50; 0010 is restricted without
// contract data. FILIAL01 sees only 0001.
static const QString Infringes =
    "O cardápio infringiu as restrições contratuais da filial e não pode ser aprovado pela matriz.";
static const QString Within = "O cardápio atende a todas as restrições contratuais da filial.";
static const QString NoRestrictions =
    "A filial não está sujeita a restrições contratuais: não há restrições a verificar.";
static const QString ContractMissing =
    "A filial está sujeita às restrições contratuais, mas os dados do seu contrato não estão cadastrados. "
    "Enquanto faltarem, o cardápio é considerado em infração e não pode ser aprovado pela matriz.";

// init() runs before each test function and each data row, so every case gets its own server, host
// and loader, and no change to the data reaches the next case. A test opens the screen through the
// loader, then reads the outcome from the host: messages in h->errors, windows in h->mdi.
class TestRestrictionsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<ScriptedHost> h;
    // Declared before the loader that is given its path: members are destroyed in reverse order,
    // so the loader goes first even without cleanup().
    std::unique_ptr<PackageFolder> folder;
    std::unique_ptr<PackageLoader> loader;
    // Read once for the whole run, so the demo data and the parameters agree on the month even if
    // midnight passes between tests. It must stay above month, which is computed from it.
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    void logIn(const QString &op, const QString &password)
    {
        // Operator and token change together and hold for screens opened from here on. A test that
        // needs another operator calls this again before open(). Both server and h must already
        // exist.
        h->op = op;
        h->token =
            rpc::RpcClient("127.0.0.1", server->port(), rpc::ClientSecurity::plainText()).login(op, password).token;
    }
    // The approval screen's parameters for a row of this month.
    QVariant row(const QString &branch, const QString &service, bool readOnly = true) const
    {
        // The element types matter as much as their order: text, text, text, date, bool. The
        // screen refuses a value of another type, as badParametersAreRefused shows.
        return QVariantList{QStringLiteral("CALCULA"), branch, service, month, readOnly};
    }
    // Nothing is returned: a refusal shows as a message in h->errors, a success as one more entry
    // in windows().
    void open(const QVariant &parameters) { loader->open("QMV28146", parameters); }
    // The list comes in creation order, whichever window is active, so index 0 is the oldest
    // window still open.
    QList<QMdiSubWindow *> windows() const { return h->mdi->subWindowList(); }
    // The screen's own widget, not the MDI frame around it. The index must exist, so tests that
    // may meet a refusal check the errors or the count first.
    QWidget *window(int index = 0) const { return windows().at(index)->widget(); }
    // Controls are found by object name; renaming one in the screen makes findChild return null,
    // and the test crashes here instead of failing a comparison.
    QString shownSituation(QWidget *w) const { return w->findChild<QLabel *>("lblSituacao")->text(); }
    // The grid's rows as shown, cells joined by " | "; none when the grid is hidden.
    QStringList restrictions(QWidget *w) const
    {
        auto *grid = w->findChild<QTableView *>("dbgRestricoes");
        // isHidden() tells whether the grid itself was hidden; isVisible() would also be false
        // when a parent window is not shown.
        if (grid->isHidden())
            return {};
        QStringList rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            QStringList cells;
            // data() without a role gives the display text, so the comparison covers the
            // formatting, such as "R$ 19,50", and not just the value.
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                cells << grid->model()->index(r, c).data().toString();
            rows << cells.join(" | ");
        }
        return rows;
    }

private slots:
    void init()
    {
        server = std::make_unique<ServerFixture>();
        // These two operators and passwords are the ones logIn() can use in the tests.
        appserver::fillDemoData(server->db(), {{"MATRIZ", "senha-matriz"}, {"FILIAL01", "senha-filial"}}, today);
        h = std::make_unique<ScriptedHost>();
        h->serverPort = server->port();
        // Tests run as MATRIZ unless they log in again.
        logIn("MATRIZ", "senha-matriz");
        folder = std::make_unique<PackageFolder>(std::initializer_list<const char *>{PACKAGE_FILE});
        loader = std::make_unique<PackageLoader>(folder->path());
    }
    void cleanup()
    {
        h->closeScreens(); // before its package goes
        // The reverse of init(): the loader goes before the folder it was given.
        loader.reset();
        folder.reset();
        endScreenTest(h, server);
    }

    void theMenuOffersTheScreenFromItsInfoTable()
    {
        QStringList screens;
        for (const PackageLoader::Screen &s : loader->screens())
            screens << s.info.code + " " + s.info.caption + " " + s.package->fileName();
        // One comparison proves the number of screens, their code, caption and file. The "lib"
        // prefix and ".so" suffix tie it to a platform that names shared libraries this way.
        QCOMPARE(screens, QStringList{"QMV28146 Restrições Contratuais do Cardápio libqmv28146.so"});
        QVERIFY(loader->problems().isEmpty());
        MainWindow main(folder->path());
        QMenu *menu = main.menuBar()->actions().first()->menu();
        // text() keeps the "&" that marks the mnemonic letter, so it belongs in the expected
        // caption.
        QCOMPARE(menu->actions().first()->text(), QString("&QMV28146 - Restrições Contratuais do Cardápio"));
        menu->actions().first()->trigger(); // from the menu it has no menu to show
        QCOMPARE(h->errors,
                 QStringList{"A tela QMV28146 deve ser aberta com os parâmetros do cardápio (CALCULA, filial, serviço, "
                             "mês do cardápio e somente leitura), pela tela de aprovação do cardápio."});
        QVERIFY(windows().isEmpty());
        main.shutDown();
    }

    void showsEachRestrictionAsTheServerJudgesIt_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("infringes") << "0006"
                                   << "00001" << Infringes
                                   << QStringList{
                                          "Custo Contratual | até R$ 18,00 por refeição | R$ 19,50 | Infringida"};
        QTest::newRow("within") << "0006"
                                << "00002" << Within
                                << QStringList{"Custo Contratual | até R$ 18,00 por refeição | R$ 15,50 | Atendida"};
        // This row and the next both expect no grid rows; the situation text alone tells a branch
        // without restrictions from one whose contract data is missing.
        QTest::newRow("no restrictions") << "0001"
                                         << "00001" << NoRestrictions << QStringList{};
        QTest::newRow("contract data missing") << "0010"
                                               << "00001" << ContractMissing << QStringList{};
    }
    void showsEachRestrictionAsTheServerJudgesIt()
    {
        QFETCH(QString, branch);
        QFETCH(QString, service);
        QFETCH(QString, situation);
        QFETCH(QStringList, rows);
        open(row(branch, service));
        // Checked before window(), which needs an open window; a refusal is then reported with the
        // host's own message.
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join("\n")));
        QCOMPARE(windows().size(), 1);
        QWidget *w = window();
        QCOMPARE(shownSituation(w), situation);
        QCOMPARE(restrictions(w), rows);
        QCOMPARE(w->findChild<QLineEdit *>("edtFilial")->text(), branch);
        QCOMPARE(w->findChild<QLineEdit *>("edtServico")->text(), service);
        QCOMPARE(w->findChild<QLineEdit *>("edtMes")->text(), month.toString("MM/yyyy"));
        QCOMPARE(w->windowTitle(), QString("Restrições Contratuais do Cardápio - Filial %1, Serviço %2, %3")
                                       .arg(branch, service, month.toString("MM/yyyy")));
    }

    void aMenuWithoutACostInfringes()
    {
        // A missing cost must not pass as zero, which would be under the 18,00 limit.
        sql(server->db(), "UPDATE CARDAPIO SET VLCUSTOREFEICAO = NULL WHERE CDFILIAL = '0006'");
        // Service 00002 is within the limit at its usual 15,50, so the infringement can come only
        // from the missing cost.
        open(row("0006", "00002"));
        QCOMPARE(shownSituation(window()), Infringes);
        QCOMPARE(restrictions(window()),
                 QStringList{"Custo Contratual | até R$ 18,00 por refeição | Sem custo informado | Infringida"});
    }

    void aWindowPerMenuTheSameMenuBroughtForward()
    {
        open(row("0006", "00001"));
        open(row("0006", "00002"));
        // Same branch and service but the next month, so it counts as another menu and gets the
        // third window.
        open(QVariantList{QStringLiteral("CALCULA"), "0006", "00001", month.addMonths(1), true});
        QCOMPARE(windows().size(), 3);
        // Makes the second window active, so that finding the first one active below proves it was
        // brought forward.
        h->mdi->setActiveSubWindow(windows()[1]);
        // Day 10 of the month instead of day 1: the window is matched by month, not by exact date.
        open(QVariantList{QStringLiteral("CALCULA"), "0006", "00001", month.addDays(9), true}); // same month
        QCOMPARE(windows().size(), 3);
        QCOMPARE(h->mdi->activeSubWindow(), windows()[0]);
        windows()[0]->close();
        // Deferred deletions wait for the event loop, which does not run here, so they are
        // delivered by hand before the windows are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windows().size(), 2);
        // A closed menu opens afresh: the count goes from 2 back to 3.
        open(row("0006", "00001"));
        QCOMPARE(windows().size(), 3);
    }

    // Read-only, the judgement made at opening stays; otherwise "Recalcular" asks the server again.
    void onlyAWindowThatIsNotReadOnlyRecalculates()
    {
        open(row("0006", "00002", true));
        // The previous month keeps this a second window; with the same month the read-only one
        // would be brought forward instead. Index 0 is therefore read-only and index 1 is not.
        open(QVariantList{QStringLiteral("CALCULA"), "0006", "00002", month.addMonths(-1), false});
        auto *readOnlyButton = window(0)->findChild<QAbstractButton *>("sbtConfirma");
        auto *button = window(1)->findChild<QAbstractButton *>("sbtConfirma");
        QVERIFY(readOnlyButton->isHidden());
        // Hiding alone does not stop click() from acting on a button; disabling does.
        QVERIFY(!readOnlyButton->isEnabled());
        QVERIFY(!button->isHidden());
        QCOMPARE(shownSituation(window(1)), Within);
        // No month in the condition, so the menus behind both windows now cost 30. The read-only
        // window still showing the old result then proves that it did not ask again, not that its
        // data stayed the same.
        sql(server->db(), "UPDATE CARDAPIO SET VLCUSTOREFEICAO = 30 WHERE CDFILIAL = '0006' AND CDSERVFILI = '00002'");
        button->click();
        QCOMPARE(shownSituation(window(1)), Infringes);
        QCOMPARE(restrictions(window(1)),
                 QStringList{"Custo Contratual | até R$ 18,00 por refeição | R$ 30,00 | Infringida"});
        QCOMPARE(shownSituation(window(0)), Within);
    }

    void aBranchOutsideTheOperatorsIsRefused()
    {
        logIn("FILIAL01", "senha-filial");
        // The same menu opens for MATRIZ, so the refusal comes from the operator and not from the
        // menu.
        open(row("0006", "00001"));
        QCOMPARE(h->errors, QStringList{"A filial '0006' não é uma das filiais do operador FILIAL01."});
        QVERIFY(windows().isEmpty());
        // The earlier message is still in h->errors, so success is judged by the window and its
        // text.
        open(row("0001", "00001"));
        QCOMPARE(windows().size(), 1);
        QCOMPARE(shownSituation(window()), NoRestrictions);
    }

    void badParametersAreRefused_data()
    {
        // A QVariant column, since one row passes a bare text where the list is expected.
        QTest::addColumn<QVariant>("parameters");
        QTest::addColumn<QString>("error");
        const QDate m = QDate(2026, 3, 1);
        const QString count = "A tela QMV28146 recebe 5 parâmetros (CALCULA, filial, serviço, mês do cardápio e "
                              "somente leitura); recebeu %1.";
        const QString branch =
            "O 2º parâmetro da tela QMV28146 deve ser o código da filial (texto de 1 a 4 caracteres).";
        const QString service =
            "O 3º parâmetro da tela QMV28146 deve ser o código do serviço (texto de 1 a 5 caracteres).";
        const QString date = "O 4º parâmetro da tela QMV28146 deve ser o mês do cardápio (uma data válida).";
        QTest::newRow("four") << QVariant(QVariantList{"CALCULA", "0006", "00001", m}) << count.arg(4);
        QTest::newRow("six") << QVariant(QVariantList{"CALCULA", "0006", "00001", m, true, true}) << count.arg(6);
        // A value that is not a list counts as one parameter, hence "recebeu 1".
        QTest::newRow("not a list") << QVariant("CALCULA") << count.arg(1);
        QTest::newRow("another request") << QVariant(QVariantList{"CONSULTA", "0006", "00001", m, true})
                                         << "O 1º parâmetro da tela QMV28146 deve ser o texto CALCULA.";
        // The number 6 is not turned into text, though QVariant could convert it.
        QTest::newRow("branch a number") << QVariant(QVariantList{"CALCULA", 6, "00001", m, true}) << branch;
        QTest::newRow("branch too long") << QVariant(QVariantList{"CALCULA", "00061", "00001", m, true}) << branch;
        // Four characters, so the length is within the limit; the leading blank is what gets it
        // refused.
        QTest::newRow("branch with a blank") << QVariant(QVariantList{"CALCULA", " 006", "00001", m, true}) << branch;
        QTest::newRow("branch empty") << QVariant(QVariantList{"CALCULA", "", "00001", m, true}) << branch;
        QTest::newRow("service too long") << QVariant(QVariantList{"CALCULA", "0006", "000011", m, true}) << service;
        // An ISO text converts to a date in Qt, yet it is refused: the value must be a date
        // already. The next row has the right type but no valid day.
        QTest::newRow("month a text") << QVariant(QVariantList{"CALCULA", "0006", "00001", "2026-03-01", true}) << date;
        QTest::newRow("month invalid") << QVariant(QVariantList{"CALCULA", "0006", "00001", QDate(), true}) << date;
        // Both 1 and "true" would convert to a bool; neither is accepted in place of one.
        QTest::newRow("read-only a number")
            << QVariant(QVariantList{"CALCULA", "0006", "00001", m, 1})
            << "O 5º parâmetro da tela QMV28146 deve ser verdadeiro ou falso (somente leitura).";
        QTest::newRow("read-only a text")
            << QVariant(QVariantList{"CALCULA", "0006", "00001", m, "true"})
            << "O 5º parâmetro da tela QMV28146 deve ser verdadeiro ou falso (somente leitura).";
    }
    void badParametersAreRefused()
    {
        QFETCH(QVariant, parameters);
        QFETCH(QString, error);
        open(parameters);
        // Comparing the whole list also proves that one bad parameter gives exactly one message.
        QCOMPARE(h->errors, QStringList{error});
        QVERIFY(windows().isEmpty());
    }

    void theLargestCodesAndADateTimeMonthAreAccepted()
    {
        // The service is added first so that a code of the full five characters exists for branch
        // 0001; "0001" is likewise at the four-character limit.
        sql(server->db(), "INSERT INTO SERVFILI VALUES ('0001', '99999', 'Ceia')");
        // A QDateTime on day 4 stands for its month: the day and time are dropped, and the window
        // shows the plain MM/yyyy.
        open(QVariantList{QStringLiteral("CALCULA"), "0001", "99999", QDateTime(month.addDays(3), QTime(0, 0)), true});
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join("\n")));
        QCOMPARE(windows().size(), 1);
        QCOMPARE(window()->findChild<QLineEdit *>("edtMes")->text(), month.toString("MM/yyyy"));
    }
};

// The screens are widgets, so the test needs the QApplication this macro creates, not the guiless
// variant.
QTEST_MAIN(TestRestrictionsScreen)
#include "tst_restrictionsscreen.moc"
