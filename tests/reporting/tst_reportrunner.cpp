/*
 * Runs report requests through ReportRunner and checks what the operator, the server and the disk
 * see of each run. A request carries a callback that fills the parameters. The run reads the
 * definition from a folder, asks through the dialogs, fetches the rows, and ends in a preview, a
 * print job or a saved PDF or spreadsheet. Each test starts with a new scripted host and reset
 * dialogs, which init() points at the demo server; useLargeMonth() redirects them to a bigger one
 * and so has to come before the large requests. Outcomes are read from the dialogs' recorded
 * prompts, questions, progress and notices, and from the files themselves.
 */
#include "appserver/DemoData.h"
#include "appserver/DemoHistory.h"
#include "contracts/RelatorioContract.h"
#include "host/HostError.h"
#include "host/RunningCalls.h"
#include "host/TMessages.h"
#include "platform/rpc/RpcClient.h"
#include "reporting/QtReportUi.h"
#include "reporting/ReportDefinition.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportOutput.h"
#include "reporting/ReportPreview.h"
#include "reporting/ReportRunner.h"
#include "tests/support/PdfText.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedReportUi.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"

#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>
#include <sys/stat.h>

using host::ReportAction;
using host::ReportParams;

namespace {

// Gives what the external unzip program writes to standard output for one entry. A program that
// does not start, or an entry that is absent, yields an empty array, so checks that a text is
// missing need a check beside them that some text is there.
QByteArray unzipped(const QString &file, const QString &entry)
{
    QProcess p;
    p.start("unzip", {"-p", file, entry});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// A file that cannot be opened reads as empty, the same as an empty file, so a comparison has to
// expect real content to prove that the file exists.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The scripted dialogs, but for the progress, which is the shell's own dialog.
class ShellProgressUi : public ScriptedReportUi {
public:
    // The scripted call is made for its record of the text, total and unit. The object it returns
    // is destroyed at once, and the caller gets the shell's dialog, which a test can find among
    // the top-level widgets and click.
    std::unique_ptr<ReportProgress> progress(QWidget *owner, const QString &text, int total, ProgressUnit unit) override
    {
        ScriptedReportUi::progress(owner, text, total, unit);
        return shell.progress(owner, text, total, unit);
    }
    QtReportUi shell;
};

} // namespace

// The report runner against the real application server, with the approval report's own
// definition and scripted dialogs.
class TestReportRunner : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    // Not handed to the runner by any test. They steer it through its port, token and operator,
    // and read its waits and status messages back after a run.
    std::unique_ptr<ScriptedHost> h;
    host::TMessages messages;
    // Runners hold to this same object across a test, so a test can change the answers between two
    // runs, and the recorded lists go on growing unless it clears them.
    ScriptedReportUi ui;
    // One folder for the whole class, not emptied between tests, so each test uses file names of
    // its own. Tests that list a folder's files make their own directory instead.
    QTemporaryDir out;
    QString folder = QFINDTESTDATA("../../reports");
    // A fixed day, so that the data and the expected texts do not depend on when the tests run. It
    // lies inside the April to June range of fill().
    const QDate today = QDate(2026, 5, 15);

    // The screen's part: every branch and service of April to June, as the report screen sets them.
    std::function<void(ReportParams &, bool &)> fill(const QString &branches = "T")
    {
        // The branch list is captured by value because the callback runs later, inside the runner,
        // when the argument of fill() is gone. The second parameter is left untouched, which lets
        // the run proceed.
        return [branches](ReportParams &p, bool &) {
            // The definition names the branch filter twice, as it does the service filter below;
            // both names of a pair get the same value.
            for (const char *n : {"L_FILIAL1", "L_FILIAL2"})
                p.ParamByName(n).setAsString(branches);
            for (const char *n : {"L_SERVICO1", "L_SERVICO2"})
                p.ParamByName(n).setAsString("T");
            p.ParamByName("P_CDGRUPO").setAsString("");
            p.ParamByName("P_DTMESAPROVINI").setAsDate(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
            p.ParamByName("P_DTMESAPROVFIN").setAsDate(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
            p.ParamByName("P_CARDAPROV").setAsString("T");
        };
    }

    host::ReportRequest request(ReportAction action, const QString &code = "QMV31510")
    {
        // The request keeps a plain pointer to the messages of this object, so it must not outlive
        // the test class.
        return host::ReportRequest{code, action, &messages, nullptr, fill()};
    }

    // Runs and returns the error text, empty when the run succeeded.
    QString run(ReportRunner &runner, const host::ReportRequest &r)
    {
        // An operator's cancel also ends in an empty text, so a test of a cancel has to look at
        // the files, prompts or waits as well. Exceptions other than ds::Error pass through and
        // fail the test.
        try {
            runner.run(r);
            return {};
        } catch (const ds::Error &e) {
            return e.message();
        }
    }

    // The server of a large month (3,000 branches x 5 services, over a thousand pages), made once.
    std::unique_ptr<ServerFixture> large;
    // With five services to a branch the whole month has 3000 x 5 = 15000 rows, the total that the
    // progress texts below expect.
    static constexpr int largeBranches = 3000;

    // Runs go to the large month's server; `branches` (the first ones) fill the request.
    void useLargeMonth()
    {
        // Filling this many rows is left until a test needs them, and the server is then kept for
        // the later ones. Tests that use it must therefore not change its data.
        if (!large) {
            large = std::make_unique<ServerFixture>();
            appserver::fillLargeMonth(large->db(), largeBranches, today, "MEDICAO", "senha");
        }
        // The change lasts for one test, since init() makes a new host that points at the demo
        // server again. The token has to come from a login at this server, and the operator's name
        // has to match it.
        h->serverPort = large->port();
        h->token = rpc::RpcClient("127.0.0.1", large->port(), rpc::ClientSecurity::plainText())
                       .login("MEDICAO", "senha")
                       .token;
        h->op = "MEDICAO";
    }

    host::ReportRequest largeRequest(ReportAction action, int branches)
    {
        // Each branch is an underscore and four digits, so two branches give "_0001_0002".
        QString list;
        for (int b = 1; b <= branches; ++b)
            list += QString("_%1").arg(b, 4, 10, QChar('0'));
        host::ReportRequest r = request(action);
        // fill() goes first and sets all the parameters; the lines after it then replace the
        // branches and narrow the range to the one day the large month was made for. In the other
        // order fill() would overwrite them.
        r.beforeGetQueryParams = [this, list](ReportParams &p, bool &proceed) {
            fill()(p, proceed);
            for (const char *n : {"L_FILIAL1", "L_FILIAL2"})
                p.ParamByName(n).setAsString(list);
            p.ParamByName("P_DTMESAPROVINI").setAsDate(QDateTime(today, QTime(0, 0)));
            p.ParamByName("P_DTMESAPROVFIN").setAsDate(QDateTime(today, QTime(0, 0)));
        };
        return r;
    }

    // The pages of the large month's report over its first `branches`, as the preview counts them.
    int largePages(int branches)
    {
        // Dialogs of its own keep this count out of the records of `ui`, which the calling test
        // compares afterwards.
        ScriptedReportUi counter;
        // Stays -1 when the run fails before a preview, as the error text is dropped here; the
        // callers' comparisons then fail. The host must already point at the large month's server.
        int pages = -1;
        counter.onPreview = [&](const ReportDocument &document, const std::function<void()> &) {
            pages = document.pageCount();
        };
        ReportRunner runner(folder, counter);
        run(runner, largeRequest(ReportAction::Preview, branches));
        return pages;
    }

    QString writeDefinition(const QString &dir, const QString &code, const QString &text)
    {
        // The file is named after the code because the runner looks a definition up by it. Leaving
        // the function closes the file, so the text is on disk before a runner reads it, and the
        // returned path is the one error texts are compared with.
        QFile f(QDir(dir).filePath(code + ".report"));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return f.fileName();
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerFixture>();
        // Two operators are made; init() logs in as the first, and the tests on this data run as
        // that one.
        appserver::fillDemoData(server->db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, today);
        // Each entry is a key, a bar and the text. The first takes the code and then the folder in
        // its two places; the other two are the caption and the prompt of the title dialog, which
        // turn up again in the expected prompts.
        messages.Messages = {"Arq_Rel_Err|Relatório '%s' não está em '%s'.", "NovoCaption|Título do relatório",
                             "NovoPrompt|Informe o título do relatório:"};
    }

    void init()
    {
        // Host and dialogs are renewed before each test and each data row, so the recorded lists
        // start empty and a redirected port or a scripted cancel does not carry over.
        h = std::make_unique<ScriptedHost>();
        h->serverPort = server->port();
        h->token =
            rpc::RpcClient("127.0.0.1", server->port(), rpc::ClientSecurity::plainText()).login("MATRIZ", "m").token;
        ui = ScriptedReportUi();
    }
    // Lets the old host go before init() builds the next. Without this the new one would be
    // constructed while the old still lives, as the assignment drops the old object last.
    void cleanup() { h.reset(); }

    void aMissingDefinitionNamesTheCodeAndTheFolder()
    {
        QTemporaryDir empty;
        ReportRunner runner(empty.path(), ui);
        QCOMPARE(run(runner, request(ReportAction::Print)),
                 QString("Relatório 'QMV31510' não está em '%1'.").arg(empty.path()));
    }

    void aDefinitionThatDoesNotParseNamesFileAndLine()
    {
        QTemporaryDir dir;
        // The misspelt word stands on the third line of the text, and the message counts lines
        // from 1.
        const QString file =
            writeDefinition(dir.path(), "QMV31510", "report-definition 1\ncode QMV31510\ntitel \"x\"\n");
        ReportRunner runner(dir.path(), ui);
        QCOMPARE(run(runner, request(ReportAction::Preview)),
                 QString("Definição de relatório inválida: %1, linha 3: instrução desconhecida 'titel'.").arg(file));
    }

    void aFieldTheServerDoesNotSendNamesItsLine()
    {
        QTemporaryDir dir;
        // Starts from the real definition and adds one field, so the extra field is the sole
        // difference between this run and one that works.
        QString text = contents(QDir(folder).filePath("QMV31510.report"));
        text.replace("field NMOPERADOR text", "field NMOPERADOR text\nfield DSNOTA text");
        const QString file = writeDefinition(dir.path(), "QMV31510", text);
        // The line is counted, not written down, so the real definition may grow: with k line ends
        // before the field it stands on line k + 1.
        const int line = text.left(text.indexOf("field DSNOTA")).count('\n') + 1;
        ReportRunner runner(dir.path(), ui);
        QCOMPARE(run(runner, request(ReportAction::Preview)),
                 QString("Definição de relatório inválida: %1, linha %2: o servidor não enviou o campo DSNOTA.")
                     .arg(file)
                     .arg(line));
        // The run fails before it opens any dialog.
        QCOMPARE(ui.prompts, QStringList());
    }

    void aServerErrorComesThroughTheResultCheck()
    {
        QTemporaryDir dir;
        QString text = contents(QDir(folder).filePath("QMV31510.report"));
        // The code inside the text and the file name change together, so the definition is found
        // and parsed, and the server is the first to refuse it.
        text.replace("code QMV31510", "code QMV99999");
        writeDefinition(dir.path(), "QMV99999", text);
        ReportRunner runner(dir.path(), ui);
        QCOMPARE(run(runner, request(ReportAction::Preview, "QMV99999")),
                 QString("O servidor não tem a consulta do relatório 'QMV99999'."));
        // The wait indicator has to be taken down on the error path too.
        QVERIFY(!h->waitShown);
    }

    void theParametersTravelInTheDefinitionsOrderAndTheReplyIsChecked()
    {
        ScriptedServer scripted(contracts::relatorio::module());
        // A reply that reports success but carries a text where the rows belong. The runner has to
        // notice the shape and name the call, not read the text as data.
        scripted.answer = [](const QString &, QVector<QVariant> &) -> QVariant { return QVariantList{true, "linhas"}; };
        h->serverPort = scripted.port();
        ReportRunner runner(folder, ui);
        const QString error = run(runner, request(ReportAction::Preview));
        QVERIFY2(error.startsWith("Resposta inesperada de getRelatorio"), qPrintable(error));
        QCOMPARE(ui.prompts, QStringList());
        const auto calls = scripted.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].method, QString("getRelatorioParte"));
        const QDateTime april(QDate(2026, 4, 1), QTime(0, 0)), june(QDate(2026, 6, 1), QTime(0, 0));
        // The pairs follow the definition, not the order in which fill() sets them: P_CDGRUPO is
        // set after the branches and services, yet travels first. The third argument is null on
        // this first call, and the last is the number of rows in a part.
        QCOMPARE(
            calls[0].arguments,
            QVector<QVariant>({"QMV31510",
                               QVariantList{QVariantList{"P_CDGRUPO", ""}, QVariantList{"L_FILIAL1", "T"},
                                            QVariantList{"L_SERVICO1", "T"}, QVariantList{"L_FILIAL2", "T"},
                                            QVariantList{"L_SERVICO2", "T"}, QVariantList{"P_DTMESAPROVINI", april},
                                            QVariantList{"P_DTMESAPROVFIN", june}, QVariantList{"P_CARDAPROV", "T"}},
                               QVariant(), qint64(ReportRunner::fetchPartRows)}));
    }

    void aScreenThatSaysNoEndsTheRunQuietly()
    {
        ReportRunner runner(folder, ui);
        host::ReportRequest r = request(ReportAction::SaveAs);
        // The screen's callback refuses by clearing the flag. That is not an error, so the run's
        // text stays empty.
        r.beforeGetQueryParams = [](ReportParams &, bool &proceed) { proceed = false; };
        QCOMPARE(run(runner, r), QString());
        QCOMPARE(ui.prompts, QStringList());
        QVERIFY(h->waits.isEmpty()); // the server was not asked
    }

    void cancellingTheTitleOrTheFileSavesNothing()
    {
        ReportRunner runner(folder, ui);
        // A title without a value stands for a cancelled dialog, unlike an empty title, which is
        // an answer.
        ui.title = std::nullopt;
        ui.saveFile = out.filePath("never.pdf");
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        // One prompt shows that the file dialog was not opened after the title was cancelled.
        QCOMPARE(ui.prompts.size(), 1);
        ui.title = "x";
        ui.saveFile.clear();
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        // Both questions come before the fetch, so neither cancel costs a call to the server.
        QVERIFY(h->waits.isEmpty());
        QVERIFY(!QFile::exists(out.filePath("never.pdf")));
        QCOMPARE(h->statusMessages, QStringList()); // nothing was written
    }

    void anEmptyTitleKeepsTheDefinitionsTitle()
    {
        ReportRunner runner(folder, ui);
        // Spaces alone count as no title, like an empty text.
        ui.title = "   ";
        ui.saveFile = out.filePath("title.pdf");
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        QVERIFY(pdfText(ui.saveFile).startsWith("Aprovação do Cardápio pela Matriz Página 1 de"));
        QCOMPARE(ui.notices, QStringList{"Relatório gravado em " + ui.saveFile + "."});
        // A single entry also shows that this small report was fetched without a progress of its
        // own.
        QCOMPARE(ui.progressUnits, QList<ProgressUnit>{ProgressUnit::Pages});
    }

    void cancellingASaveLeavesTheEarlierFileAsItWas_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pdf") << "earlier.pdf";
        QTest::newRow("xlsx") << "earlier.xlsx";
    }

    void cancellingASaveLeavesTheEarlierFileAsItWas()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier");
        f.close();
        ReportRunner runner(folder, ui);
        ui.title = "";
        ui.saveFile = file;
        // The cancel comes at the first step, while the save is under way and the earlier file
        // could already have been touched.
        ui.cancelAt = 1;
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        // Without a step the cancel would not have happened, and the checks below would pass for a
        // run that did nothing.
        QVERIFY(!ui.progressSteps.isEmpty());
        QCOMPARE(contents(file), QByteArray("earlier"));
        QCOMPARE(ui.notices, QStringList());
        // Hidden files are listed too, so a leftover temporary file beside the target would be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // A saved file has the mode of a file created plainly in its folder (0666 less the umask),
    // whatever its format; a file saved over keeps its own mode.
    void aSavedFileHasTheModeOfAPlainFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("earlierMode"); // 0: no earlier file
        for (const char *name : {"modo.pdf", "modo.xlsx"}) {
            // The masks give 0644, 0664 and 0600 in turn, as 0666 less 022, 002 and 077. In the
            // last case the earlier file has 0604, which none of these masks would produce, so it
            // can be told from a newly created file's mode.
            QTest::addRow("%s, umask 022", name) << name << 022 << 0;
            QTest::addRow("%s, umask 002", name) << name << 002 << 0;
            QTest::addRow("%s, umask 077", name) << name << 077 << 0;
            QTest::addRow("%s over a file of mode 0604", name) << name << 022 << 0604;
        }
    }

    void aSavedFileHasTheModeOfAPlainFile()
    {
        QFETCH(QString, name);
        QFETCH(int, mask);
        QFETCH(int, earlierMode);
        const mode_t before = ::umask(mode_t(mask));
        // The mask belongs to the whole process, and a failed check returns from the function
        // early. The guard puts it back on each of these ways out, so later tests are not
        // affected.
        const auto restore = qScopeGuard([before] { ::umask(before); });
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        // With no earlier file this is a neighbour that shows what the mask gives; otherwise it is
        // the target itself, created empty and then set to the wanted mode.
        QFile plain(earlierMode ? file : dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        if (earlierMode)
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(earlierMode)) == 0);
        // Read before the run, because in the case of an earlier file this is the very file the
        // run saves over.
        const QFile::Permissions expected = QFileInfo(plain.fileName()).permissions();
        ReportRunner runner(folder, ui);
        ui.title = "";
        ui.saveFile = file;
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        // The earlier file was empty, so the size proves that a report was written and that the
        // mode is not that of an untouched file.
        QVERIFY(QFileInfo(file).size() > 1000);
        QCOMPARE(QFileInfo(file).permissions(), expected);
    }

    // Before a document of more than 200 pages is drawn the operator is asked, the page count
    // written as in Brazil; he may go on, stop, or save the spreadsheet in its place.
    void aLargeDocumentIsDrawnOnlyOnceTheOperatorSaysSo_data()
    {
        QTest::addColumn<bool>("print");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("prompts"); // after the title's and the file's; {dir}, {pages} filled in
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("written");
        // The answers go through the table as int and are cast back in the test.
        const int draw = int(LargeReportAnswer::Draw), stop = int(LargeReportAnswer::Stop),
                  spreadsheet = int(LargeReportAnswer::SaveSpreadsheet);
        QTest::newRow("saving a PDF: Sim") << false << draw << "gravá-lo" << QStringList() << "Gravando o PDF..."
                                           << "";
        QTest::newRow("saving a PDF: Não") << false << stop << "gravá-lo" << QStringList() << ""
                                           << "";
        // The spreadsheet's suggested name is the chosen PDF's path with the other extension,
        // which the test appends: "ano" becomes "ano.xlsx".
        QTest::newRow("saving a PDF: the spreadsheet instead")
            << false << spreadsheet << "gravá-lo" << QStringList{"save:{dir}/ano"} << "Gravando a planilha..."
            << "planilha.xlsx";
        // The print dialog opens with the page count, but no printer file is set for it, so
        // nothing is drawn and no progress follows.
        QTest::newRow("printing: Sim") << true << draw << "imprimi-lo" << QStringList{"print:{pages}"} << ""
                                       << "";
        QTest::newRow("printing: Não") << true << stop << "imprimi-lo" << QStringList() << ""
                                       << "";
        // A print has no chosen file to take a name from, so the suggestion is the report's code.
        QTest::newRow("printing: the spreadsheet instead")
            << true << spreadsheet << "imprimi-lo" << QStringList{"save:QMV31510"} << "Gravando a planilha..."
            << "planilha.xlsx";
    }

    void aLargeDocumentIsDrawnOnlyOnceTheOperatorSaysSo()
    {
        QFETCH(bool, print);
        QFETCH(int, answer);
        QFETCH(QString, verb);
        QFETCH(QStringList, prompts);
        QFETCH(QString, progress);
        QFETCH(QString, written);
        useLargeMonth();
        // The count comes from a preview of the same rows, so the expected question does not
        // depend on fonts or layout. More than 1000 pages are needed for the thousands separator
        // to show.
        const int pages = largePages(largeBranches);
        QVERIFY2(pages > 1000, qPrintable(QString::number(pages)));
        QTemporaryDir dir;
        ReportRunner runner(folder, ui);
        ui.title = "";
        ui.saveFile = dir.filePath("ano.pdf");
        ui.spreadsheetFile = dir.filePath("planilha.xlsx");
        ui.largeAnswer = LargeReportAnswer(answer);
        ui.cancelAt = progress == "Gravando o PDF..." ? 2 : -1; // drawn far enough to show it goes on
        QCOMPARE(run(runner, largeRequest(print ? ReportAction::Print : ReportAction::SaveAs, largeBranches)),
                 QString());
        // The number is split at the thousands and the rest padded to three digits: 1005 pages
        // give "1.005", where an unpadded rest would give "1.5".
        QCOMPARE(ui.questions, QStringList{QString("O relatório tem %1.%2 páginas. Deseja %3 assim mesmo?")
                                               .arg(pages / 1000)
                                               .arg(pages % 1000, 3, 10, QChar('0'))
                                               .arg(verb)});
        // A save first asks for the title, offering the definition's own, and then for the file. A
        // print asks neither, so its list starts empty.
        QStringList expected = print ? QStringList()
                                     : QStringList{"Título do relatório|Informe o título do relatório:|"
                                                   "Aprovação do Cardápio pela Matriz",
                                                   "save:QMV31510"};
        for (const QString &p : prompts)
            expected << QString(p).replace("{dir}", dir.path()).replace("{pages}", QString::number(pages)) +
                            (p.startsWith("save:") ? ".xlsx" : "");
        QCOMPARE(ui.prompts, expected);
        // A PDF's progress counts pages; a spreadsheet's counts rows, 15000 here.
        const int total = progress == "Gravando o PDF..." ? pages : largeBranches * 5;
        // The fetch has its own progress before the question, as the pages can be counted only
        // once the rows are there. It is expected even when the operator then says no.
        QStringList progressTexts{QString("Buscando os cardápios... (%1)").arg(largeBranches * 5)};
        if (!progress.isEmpty())
            progressTexts << progress + QString(" (%1)").arg(total);
        QCOMPARE(ui.progressTexts, progressTexts);
        // A stopped or cancelled save must leave the folder empty, hidden files included; a
        // spreadsheet saved in the PDF's place must be the sole file.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList{written});
        QCOMPARE(ui.notices, written.isEmpty()
                                 ? QStringList()
                                 : QStringList{QString("Relatório gravado em %1.").arg(dir.filePath(written))});
    }

    // 200 pages are drawn without a question, 201 are not.
    void onlyMoreThan200PagesAsk()
    {
        useLargeMonth();
        // Halves the range until the two are neighbours, which takes at most 12 previews for 3000
        // branches. It relies on the page count not falling as branches are added.
        int low = 1, high = largeBranches; // pages(low) <= 200 < pages(high)
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            (largePages(middle) > 200 ? high : low) = middle;
        }
        // One more branch adds a single page at this point, so the pair hits both sides of the
        // limit exactly.
        QCOMPARE(largePages(low), 200);
        QCOMPARE(largePages(high), 201);
        for (const int branches : {low, high}) {
            ScriptedReportUi scripted;
            scripted.printTo = out.filePath("limite.pdf");
            scripted.largeAnswer = LargeReportAnswer::Stop;
            // Where no question is asked the print starts, and this ends it at the first step; 200
            // pages need not be drawn to show that it began.
            scripted.cancelAt = 1;
            ReportRunner runner(folder, scripted);
            QCOMPARE(run(runner, largeRequest(ReportAction::Print, branches)), QString());
            QCOMPARE(scripted.questions.size(), branches == high ? 1 : 0);
            QCOMPARE(scripted.prompts, branches == high ? QStringList() : QStringList{"print:200"});
        }
    }

    // The demo company's years make a report that asks before it is drawn: all its months, from
    // the first of its history to next month, paginate past the threshold, and their PDF asks,
    // writing nothing when told "Não". The pages are the preview's pagination of the same rows.
    void theDemosYearsAskBeforeTheirPdfIsDrawn()
    {
        host::ReportRequest everyMonth = request(ReportAction::Preview);
        // Takes the usual filters from fill() and then widens the range, so branches and services
        // stay unrestricted.
        everyMonth.beforeGetQueryParams = [this](ReportParams &p, bool &proceed) {
            fill()(p, proceed);
            p.ParamByName("P_DTMESAPROVINI").setAsDate(QDateTime(appserver::demoHistoryStart(today), QTime(0, 0)));
            p.ParamByName("P_DTMESAPROVFIN").setAsDate(QDateTime(today.addMonths(1), QTime(0, 0)));
        };
        int pages = 0, rows = 0;
        ScriptedReportUi counter;
        counter.onPreview = [&](const ReportDocument &document, const std::function<void()> &) {
            pages = document.pageCount();
            rows = document.rowCount();
        };
        ReportRunner previewer(folder, counter);
        QCOMPARE(run(previewer, everyMonth), QString());
        SqlRows menus(server->db(), "SELECT COUNT(*) FROM CARDAPIO");
        QVERIFY(menus.next());
        QCOMPARE(rows, menus.value(0).toInt()); // the range holds every menu of the demo
        QVERIFY2(pages > ReportRunner::largeReportPages, qPrintable(QString::number(pages)));

        QTemporaryDir dir;
        ui.title = "";
        ui.saveFile = dir.filePath("anos.pdf");
        ui.largeAnswer = LargeReportAnswer::Stop;
        // The same request is used again with another action, so both runs ask for the same rows
        // and the preview's count holds for the save.
        everyMonth.action = ReportAction::SaveAs;
        ReportRunner runner(folder, ui);
        QCOMPARE(run(runner, everyMonth), QString());
        // The locale writes the separator only if the count reaches a thousand, so the test holds
        // for a demo history of either size.
        QCOMPARE(ui.questions, QStringList{QString("O relatório tem %1 páginas. Deseja gravá-lo assim mesmo?")
                                               .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(pages))});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A report of more rows than a part comes in parts under a progress of the menus received,
    // joined in the report's order; one of a part or less under the spinner alone.
    void aLargeReportIsFetchedInParts_data()
    {
        QTest::addColumn<int>("branches");
        QTest::addColumn<QList<int>>("steps");
        // With 5000 rows to a part, 999 branches make 4995 rows and need no progress, while 1001
        // make 5005 and need a second part for the last five.
        QTest::newRow("one part") << 999 << QList<int>{};
        QTest::newRow("a part and a row") << 1001 << QList<int>{5000, 5005};
        QTest::newRow("three parts") << 2100 << QList<int>{5000, 10000, 10500};
        // Here 10000 rows fill two parts exactly. The third step repeats 10000: it adds no rows,
        // but ends the fetch.
        QTest::newRow("full parts") << 2000 << QList<int>{5000, 10000, 10000};
    }
    void aLargeReportIsFetchedInParts()
    {
        QFETCH(int, branches);
        QFETCH(QList<int>, steps);
        useLargeMonth();
        ScriptedReportUi scripted;
        QStringList keys;
        scripted.onPreview = [&](const ReportDocument &document, const std::function<void()> &) {
            // The keys are copied out while the preview callback runs, since the document is
            // handed over by reference for that call.
            const ds::DataPacket &rows = document.rows();
            for (int r = 0; r < rows.rowCount(); ++r)
                keys << rows.value(r, rows.fieldIndex("CDFILIAL")).toString() + "/" +
                            rows.value(r, rows.fieldIndex("CDSERVFILI")).toString();
        };
        ReportRunner runner(folder, scripted);
        QCOMPARE(run(runner, largeRequest(ReportAction::Preview, branches)), QString());
        QCOMPARE(scripted.progressSteps, steps);
        QCOMPARE(scripted.progressTexts, steps.isEmpty()
                                             ? QStringList()
                                             : QStringList{QString("Buscando os cardápios... (%1)").arg(branches * 5)});
        // Branch and service of each row in report order, from "0001/00001" on. A row lost,
        // doubled or swapped where two parts meet would change the list.
        QStringList expected;
        for (int b = 1; b <= branches; ++b)
            for (int s = 1; s <= 5; ++s)
                expected << QString("%1/%2").arg(b, 4, 10, QChar('0')).arg(s, 5, 10, QChar('0'));
        QCOMPARE(keys, expected);
    }

    // A Cancel pressed on the progress dialog while a part's call runs is heard, unlike any other
    // input then, and ends the run once that call returns: no document is made.
    void cancellingDuringTheFetchStopsIt()
    {
        useLargeMonth();
        // Set after useLargeMonth(), which supplies the login but also sets the ordinary port. The
        // calls of this instance last long enough for the timer below to find one running.
        h->serverPort = large->startSlowInstance(300);
        ShellProgressUi shell;
        bool previewed = false;
        shell.onPreview = [&](const ReportDocument &, const std::function<void()> &) { previewed = true; };
        int pressedDuring = 0;
        // run() does not return until the report has ended, so the click has to come from a timer
        // that fires while the run handles events.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QProgressDialog *>(w);
                // Clicks once, and only while the dialog can be seen and a call is counted as
                // running; a click between two calls would not test the case.
                if (!dialog || !dialog->isVisible() || host::RunningCalls::count() == 0 || pressedDuring > 0)
                    continue;
                ++pressedDuring;
                QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
            }
        });
        poll.start(50);
        ReportRunner runner(folder, shell);
        QCOMPARE(run(runner, largeRequest(ReportAction::Preview, 3000)), QString());
        // Proves that the click fell within a running call. Without it a report that ended for
        // another reason could pass.
        QCOMPARE(pressedDuring, 1);
        QCOMPARE(shell.progressTexts, QStringList{"Buscando os cardápios... (15000)"});
        QVERIFY(!previewed);
    }

    void theSpreadsheetHoldsTheRowsTheGroupsAndTheTotals()
    {
        ReportRunner runner(folder, ui);
        ui.title = "Planilha de aprovações";
        ui.saveFile = out.filePath("aprovacoes.xlsx");
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        // The 90 rows fit in one part, so the spreadsheet's progress is the only one.
        QCOMPARE(ui.progressTexts, QStringList{"Gravando a planilha... (90)"});
        QCOMPARE(ui.notices, QStringList{"Relatório gravado em " + ui.saveFile + "."});
        const QByteArray sheet = unzipped(ui.saveFile, "xl/worksheets/sheet1.xml");
        // A text cell may keep its text in the shared strings or in the sheet itself, so both are
        // searched together.
        const QByteArray strings = unzipped(ui.saveFile, "xl/sharedStrings.xml") + sheet;
        for (const char *s : {"Planilha de aprovações", "0012 - Filial Natal", "00003 - Lanche da Tarde",
                              "Nome do operador", "Ana Souza (Matriz)", "Aprovados pela matriz", "Não aprovados"})
            QVERIFY2(strings.contains(s), s);
        // The column titles on line 4, the 90 rows on lines 5 to 94, the two totals after a blank line.
        QVERIFY(sheet.contains("<row r=\"94\"") && sheet.contains("<row r=\"97\""));
        QVERIFY(!sheet.contains("<row r=\"95\"") && !sheet.contains("<row r=\"98\""));
        // Then each branch's totals, as the PDF prints them.
        QVERIFY(sheet.contains("<row r=\"99\""));
        QVERIFY(strings.contains("Total de filial 0001 - Filial Porto Alegre"));
        QCOMPARE(h->statusMessages, QStringList{"Relatório gravado em " + QDir::toNativeSeparators(ui.saveFile) + "."});
    }

    // The PDF's text is the text as typed: no ligature joins "f" and "i" of "filial".
    void thePdfTextHasNoLigatures()
    {
        ReportRunner runner(folder, ui);
        ui.title = "";
        ui.saveFile = out.filePath("ligatures.pdf");
        QCOMPARE(run(runner, request(ReportAction::SaveAs)), QString());
        QProcess p;
        p.start("pdftotext", {"-layout", ui.saveFile, "-"});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Both phrases contain the letters "fi", so finding them as typed shows that the text was
        // extracted and that the letters stayed apart. The loop below then covers the joined forms
        // of ff, fi, fl, ffi and ffl.
        QVERIFY(text.contains("Total de filial"));
        QVERIFY(text.contains("Aprovação filial"));
        for (const QChar ligature : {QChar(0xFB00), QChar(0xFB01), QChar(0xFB02), QChar(0xFB03), QChar(0xFB04)})
            QVERIFY2(!text.contains(ligature), qPrintable(QString("U+%1").arg(ligature.unicode(), 0, 16)));
    }

    void printingSendsTheChosenPagesToThePrinter()
    {
        ReportRunner runner(folder, ui);
        ui.printTo = out.filePath("printed.pdf");
        QCOMPARE(run(runner, request(ReportAction::Print)), QString());
        QCOMPARE(ui.prompts, QStringList{"print:5"});
        QString text = pdfText(ui.printTo);
        // The extracted text has one form feed for each page, so counting them counts the pages.
        QCOMPARE(text.count('\f'), 5);
        QVERIFY(text.contains("Página 1 de 5") && text.contains("Página 5 de 5"));
        ui.prompts.clear();
        // Both ends are included and count from 1. The printed pages keep their numbers in the
        // whole document: two pages come out, marked 4 and 5 of 5.
        ui.printFrom = 4;
        ui.printUntil = 5;
        QCOMPARE(run(runner, request(ReportAction::Print)), QString());
        text = pdfText(ui.printTo);
        QCOMPARE(text.count('\f'), 2);
        QVERIFY(!text.contains("Página 3 de 5"));
        QVERIFY(text.contains("Página 4 de 5") && text.contains("Página 5 de 5"));
        QVERIFY(text.contains("Total geral"));
        ui.printTo.clear(); // the print dialog cancelled: nothing
        QCOMPARE(run(runner, request(ReportAction::Print)), QString());
    }

    void cancellingAPrintAbortsTheJob()
    {
        ReportRunner runner(folder, ui);
        ui.printTo = out.filePath("aborted.pdf");
        ui.cancelAt = 2;
        QCOMPARE(run(runner, request(ReportAction::Print)), QString());
        // The second step is still reported and no third follows, so the cancel takes effect at
        // once.
        QCOMPARE(ui.progressSteps, QList<int>({1, 2}));
        QVERIFY(!QFile::exists(ui.printTo));
    }

    void thePreviewShowsOnePageAtATimeZoomsAndPrints()
    {
        ReportRunner runner(folder, ui);
        ui.printTo = out.filePath("from-preview.pdf");
        // A failed check inside the callback returns from the callback alone. The flag is set on
        // its last line, so the test body can tell that it ran to the end.
        bool shown = false;
        ui.onPreview = [&](const ReportDocument &document, const std::function<void()> &print) {
            ReportPreview preview(document, print, nullptr);
            QCOMPARE(document.pageCount(), 5);
            QCOMPARE(preview.currentPage(), 0);
            const QSize normal = preview.pageImage().size();
            // The sides come from 297 x 96 / 25.4 = 1122.5 and 210 x 96 / 25.4 = 793.7, rounded to
            // whole pixels.
            QCOMPARE(normal, QSize(1123, 794)); // A4 landscape at 96 dpi
            preview.show();
            QVERIFY(preview.screen()->availableGeometry().contains(preview.frameGeometry()));
            preview.showPage(1);
            QCOMPARE(preview.currentPage(), 1);
            // Pages count from 0, so 5 is one past the end and stops at 4; -1 likewise stops at 0.
            preview.showPage(5);
            QCOMPARE(preview.currentPage(), 4);
            preview.showPage(-1);
            QCOMPARE(preview.currentPage(), 0);
            preview.setZoom(2.0);
            const QSize zoomed = preview.pageImage().size();
            // The scaled size is rounded by itself: the width is 2245 pixels when 2245.04 is
            // rounded, but 2246 when the rounded 1123 is doubled. Hence the tolerance of one
            // pixel.
            QVERIFY(qAbs(zoomed.width() - 2 * normal.width()) <= 1 && qAbs(zoomed.height() - 2 * normal.height()) <= 1);
            QCOMPARE(preview.currentPage(), 0);
            // Prints from inside the preview, as its button would, while the document is still
            // held by the run.
            print();
            shown = true;
        };
        QCOMPARE(run(runner, request(ReportAction::Preview)), QString());
        QVERIFY(shown);
        QVERIFY(pdfText(ui.printTo).contains("Página 5 de 5"));
    }

    void noRowsMakeOnePageWithZeroTotals()
    {
        ReportRunner runner(folder, ui);
        ui.title = "";
        ui.saveFile = out.filePath("empty.pdf");
        host::ReportRequest r = request(ReportAction::SaveAs);
        // An empty branch list selects no branch, so the server answers with no rows, which is a
        // report and not an error.
        r.beforeGetQueryParams = fill("");
        QCOMPARE(run(runner, r), QString());
        const QString text = pdfText(ui.saveFile);
        QCOMPARE(text.count('\f'), 1);
        QVERIFY(text.contains("Página 1 de 1"));
        QVERIFY(text.contains("Total geral — Aprovados pela matriz: 0 Não aprovados: 0"));
        QVERIFY(!text.contains("Filial:"));
        QVERIFY(text.contains("Mês Aprovação filial"));
        // Takes the text after the column titles, so the notice has to stand below them, where the
        // rows would be.
        QVERIFY(text.section("Mês Aprovação filial", 1).contains("Nenhum cardápio no período e filtros escolhidos."));
        QCOMPARE(h->statusMessages.last(), "Relatório gravado em " + QDir::toNativeSeparators(ui.saveFile) + ".");

        ui.saveFile = out.filePath("empty.xlsx");
        QCOMPARE(run(runner, r), QString());
        QVERIFY((unzipped(ui.saveFile, "xl/sharedStrings.xml") + unzipped(ui.saveFile, "xl/worksheets/sheet1.xml"))
                    .contains("Nenhum cardápio no período e filtros escolhidos."));
    }

    void aDefinitionWithoutTotalsRendersAnEmptyReport()
    {
        const ReportDefinition d = parseReportDefinition(
            "report-definition 1\ncode R1\ntitle \"Vazio\"\nfield CDFILIAL text\ncolumn CDFILIAL text 20 \"Filial\"\n",
            "R1.report");
        // The rows have the field but no entries. With neither groups nor totals in the
        // definition, there is still one page to draw.
        const ReportDocument document(d, ds::DataPacket::fromRows({ds::FieldDef::text("CDFILIAL", 4)}, {}),
                                      {"Vazio", "MATRIZ", "Ana", QDateTime::currentDateTime()});
        QCOMPARE(document.pageCount(), 1);
        // Portrait, with the sides of the landscape page above exchanged, as this definition does
        // not mention an orientation. Scale 1.0 is the preview's normal size.
        QCOMPARE(renderReportPage(document, 0, 1.0).size(), QSize(794, 1123));
    }

    // A total of filled values counts a text that is there; an empty text is counted with the
    // Nulls, as the report prints nothing for either.
    void totalsCountAnEmptyTextAsEmpty_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("filled");
        QTest::newRow("a text") << QVariant(QString("MATRIZ")) << 1;
        QTest::newRow("an empty text, not Null") << QVariant(QString("")) << 0;
        // Typed as text but Null, so it differs from the empty text above although both print as
        // nothing.
        QTest::newRow("a Null text") << QVariant(QMetaType::fromType<QString>()) << 0;
    }

    void totalsCountAnEmptyTextAsEmpty()
    {
        QFETCH(QVariant, value);
        QFETCH(int, filled);
        const ReportDefinition d = parseReportDefinition(
            "report-definition 1\ncode R1\ntitle \"Contagem\"\nfield CDOPER text\ncolumn CDOPER text 20 \"Operador\"\n"
            "total \"Com operador\" filled CDOPER\ntotal \"Sem operador\" empty CDOPER\ntotal \"Todos\" rows\n",
            "R1.report");
        const ReportDocument document(
            d, ds::DataPacket::fromRows({ds::FieldDef::text("CDOPER", 12)}, {{value}, {QString("OUTRO")}}),
            {"Contagem", "MATRIZ", "Ana", QDateTime::currentDateTime()});
        // The second row is filled in each case. A text in the first gives 2 filled, 0 empty, 2
        // rows; an empty or Null one gives 1, 1, 2. The counts come in the order in which the
        // definition lists its totals.
        QCOMPARE(document.countTotals(0, 2), (QVector<int>{filled + 1, 1 - filled, 2}));
    }

    void pagesHoldTheBandsInOrderWithTheirTotals()
    {
        // 40 branches x 5 services: several pages; every detail line lands on exactly one page.
        ServerFixture big;
        // A server of its own, with 40 x 5 = 200 rows: enough for several pages, yet quick enough
        // to save whole.
        appserver::fillLargeMonth(big.db(), 40, today, "MEDICAO", "senha");
        h->serverPort = big.port();
        h->token =
            rpc::RpcClient("127.0.0.1", big.port(), rpc::ClientSecurity::plainText()).login("MEDICAO", "senha").token;
        h->op = "MEDICAO";
        ReportRunner runner(folder, ui);
        ui.title = "";
        ui.saveFile = out.filePath("large.pdf");
        host::ReportRequest r = request(ReportAction::SaveAs);
        r.beforeGetQueryParams = [this](ReportParams &p, bool &proceed) {
            fill()(p, proceed);
            p.ParamByName("P_DTMESAPROVINI").setAsDate(QDateTime(today, QTime(0, 0)));
            p.ParamByName("P_DTMESAPROVFIN").setAsDate(QDateTime(today, QTime(0, 0)));
        };
        QCOMPARE(run(runner, r), QString());
        const QString text = pdfText(ui.saveFile);
        // The save reports each page it draws, so its last step is the page count. The printed
        // "Página n de n" must agree with it.
        const int pages = ui.progressSteps.last();
        QVERIFY(pages > 3);
        QVERIFY(text.contains(QString("Página %1 de %1").arg(pages)));
        // A detail line begins with its month, here "05/2026 ", and the option lets ^ match at
        // each line. Exactly 200 means that no row was lost or repeated at a page break.
        QCOMPARE(
            text.count(QRegularExpression("^" + today.toString("MM/yyyy") + " ", QRegularExpression::MultilineOption)),
            200);
        QCOMPARE(text.count("Total de filial"), 40);
        QVERIFY(text.contains("Total de filial 0040 - Filial 0040 — Aprovados pela matriz: 0 Não aprovados: 5"));
        QVERIFY(text.contains("Total geral — Aprovados pela matriz: 0 Não aprovados: 200"));
        // A group header never ends a page, and a page that goes on with a group opens with its
        // headers again: after the page header and the column titles comes a branch.
        const QStringList pageTexts = text.split('\f', Qt::SkipEmptyParts);
        // The text ends in a form feed, and the empty piece after it would otherwise count as a
        // page.
        QCOMPARE(pageTexts.size(), pages);
        int continued = 0;
        for (const QString &page : pageTexts) {
            QStringList lines = page.split('\n', Qt::SkipEmptyParts);
            // Guards the fixed positions read below, up to lines[4].
            QVERIFY(lines.size() > 4);
            // The check reads the line above the page's last one, where a header stranded at the
            // foot of the page would stand.
            QVERIFY2(!lines[lines.size() - 2].startsWith("Serviço:") && !lines[lines.size() - 2].startsWith("Filial:"),
                     qPrintable(lines[lines.size() - 2]));
            QVERIFY2(lines[3].startsWith("Filial: 00"), qPrintable(lines[3]));
            // A page may break between a branch's last service and its total, so the total can
            // directly follow the repeated branch header.
            QVERIFY2(lines[4].startsWith("Serviço: 0000") || lines[4].startsWith("Total de filial"),
                     qPrintable(lines[4]));
            continued += lines[3].endsWith("(continuação)");
        }
        // At least one page must go on with a branch, or the checks of repeated headers would have
        // had nothing to test.
        QVERIFY(continued > 0);
    }
};

// Supplies main() with the application object that the dialogs and previews need. The generated
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestReportRunner)
#include "tst_reportrunner.moc"
