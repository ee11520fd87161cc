// Two server instances on one PostgreSQL database, the shell given both: the operator logs in
// and loads a month on the first, the first dies (SIGKILL) and the confirm goes to the second
// with the same session. The operator sees nothing of it; the shell's log has one line; every
// approval is stored once, with one history entry.

#include "appserver/DemoData.h"
#include "appserver/Stamps.h"
#include "platform/ui/HandlerGuard.h"
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/ShellHost.h"
#include "tests/shell/Keyboard.h"
#include "tests/shell/PackageFolder.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"

#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>
#include <unistd.h>

namespace {

// Standard error written to a file while it lives (the shell's log is its standard error).
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    // What was written, the capture ended.
    QString text()
    {
        restore();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace

class TestFailover : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    // The real server executable on the cluster's database; its port, 0 when it did not start.
    int startServerProcess(QProcess &server)
    {
        QFile config(dir.filePath("appserver.ini")); // the test's own: an installed one never takes part
        config.open(QIODevice::WriteOnly);
        config.close();
        server.start(APPSERVER_EXE, {"--config", config.fileName(), "--postgres", postgres->url(), "--listen",
                                     "127.0.0.1:0", "--insecure"});
        static const QRegularExpression ready("^Servidor de aplicação escutando em 127\\.0\\.0\\.1:(\\d+) ");
        const QDeadlineTimer deadline(60000);
        while (server.canReadLine() || server.waitForReadyRead(int(deadline.remainingTime())))
            while (server.canReadLine())
                if (const QRegularExpressionMatch line = ready.match(QString::fromUtf8(server.readLine()));
                    line.hasMatch())
                    return line.captured(1).toInt();
        return 0;
    }

    static void backTo(QWidget *window)
    {
        QTRY_VERIFY(!QApplication::activeModalWidget() && !QApplication::activePopupWidget());
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == window);
    }

    static Qt::Key acceleratorOf(QMainWindow &window, const QString &start)
    {
        for (const QAction *a : window.menuBar()->actions().first()->menu()->actions())
            if (a->text().remove('&').startsWith(start))
                return Qt::Key(QKeySequence::mnemonic(a->text())[0].key());
        return Qt::Key_unknown;
    }

    // Each approved menu of the month with its operator and the number of its history entries.
    static QStringList approvals(appserver::Database &db, const QDate &month)
    {
        QStringList out;
        SqlRows q(db,
                  "SELECT C.CDFILIAL, C.CDSERVFILI, C.CDOPERAPROCARDMATR, "
                  "(SELECT COUNT(*) FROM HISTAPROCARDMATR H WHERE H.CDFILIAL = C.CDFILIAL AND "
                  "H.CDSERVFILI = C.CDSERVFILI AND H.DTMESCARD = C.DTMESCARD AND H.IDACAO = 'A') "
                  "FROM CARDAPIO C WHERE C.DTMESCARD = ? AND C.DTAPROCARDMATR IS NOT NULL "
                  "ORDER BY C.CDFILIAL, C.CDSERVFILI",
                  {appserver::storedMonth(month)});
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join('|');
        q.finish();
        return out;
    }

private slots:
    void initTestCase()
    {
        postgres = std::make_unique<PostgresCluster>();
        if (postgres->url().isEmpty())
            QSKIP(qPrintable("PostgreSQL unavailable: " + postgres->why()));
    }

    void theConfirmGoesToTheNextInstanceWhenTheFirstDies()
    {
        ServerFixture second(postgres->url()); // in-process, the instance the shell moves to
        appserver::fillDemoData(second.db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, today);
        QProcess first;
        const int firstPort = startServerProcess(first);
        QVERIFY2(firstPort > 0, first.readAllStandardError().constData());

        SessionSettings session;
        session.branch = "0001";
        session.serverHost = "127.0.0.1";
        session.serverPort = firstPort;
        session.otherServers = {{"127.0.0.1", second.port()}};
        session.insecure = true; // both instances listen in plain text on loopback
        session.language = "pt_BR";
        const std::shared_ptr<rpc::ServerAddresses> servers = ShellHost::serverAddressesOf(session);
        LoginDialog login(servers, rpc::ClientSecurity::plainText(), "MATRIZ");
        QVERIFY(login.run("m"));
        session.operatorCode = login.operatorCode();
        session.operatorName = login.operatorName();
        const PackageFolder folder({PACKAGE_FILE});
        MainWindow window(folder.path());
        ShellHost shell(
            session, &window, window.mdiArea(),
            [&window](const QString &code, const QVariant &parameters) { window.openScreen(code, parameters); },
            servers);
        shell.setSessionToken(login.token());
        host::setHost(&shell);
        QStringList errorsShown;
        ui::setErrorDisplay([&](const QString &message) { errorsShown << message; });
        const auto unset = qScopeGuard([&] {
            window.close();
            window.shutDown();
            ui::setErrorDisplay(nullptr);
            host::setHost(nullptr);
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The approval screen from the menu, the group and the month typed: the month loads from
        // the first instance.
        press(Qt::Key_T, Qt::AltModifier);
        press(acceleratorOf(window, "QMV31500"));
        backTo(&window);
        QCOMPARE(focused(), QString("medCdGrupo"));
        type("0000000001");
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("depMesCard"));
        type(month.toString("ddMMyyyy"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        backTo(&window);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("dbgDados"));
        QCOMPARE(servers->current().port, firstPort);

        first.kill(); // SIGKILL: no goodbye to the shell's channels
        QVERIFY(first.waitForFinished(10000));

        // Two rows marked and confirmed: the call finds the first instance gone and goes to the
        // second, which knows the session.
        StandardErrorCapture log;
        press(Qt::Key_Space);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        QString question;
        ModalAnswer yes([&](QWidget *box) {
            question = qobject_cast<QMessageBox *>(box) ? qobject_cast<QMessageBox *>(box)->text() : QString();
            press(Qt::Key_Return);
        });
        press(Qt::Key_F2);
        QVERIFY(yes.answered());
        backTo(&window); // no message for the operator: nothing but the question came up
        QCOMPARE(question, QString("Confirma operação?"));
        QCOMPARE(errorsShown, QStringList());
        QCOMPARE(approvals(second.db(), month), (QStringList{"0001|00001|MATRIZ|1", "0001|00002|MATRIZ|1"}));
        QCOMPARE(servers->current().port, second.port());

        const QString lines = log.text();
        const QRegularExpression moved(QStringLiteral("^\\S+ Servidor 127\\.0\\.0\\.1:%1 inacessível \\(.*\\): a "
                                                      "chamada é repetida em 127\\.0\\.0\\.1:%2, que atende daqui "
                                                      "em diante\\.$")
                                           .arg(firstPort)
                                           .arg(second.port()),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(moved.match(lines).hasMatch(), qPrintable(lines));
        QCOMPARE(lines.count("inacessível"), 1);
    }
};

QTEST_MAIN(TestFailover)
#include "tst_failover.moc"
