/*
 * Runs the shell from start to end: settings, login, main window, event loop and an orderly
 * shutdown. The login's results go into the session before ShellHost takes its copy, and the host
 * is registered before any screen opens. Login, host and channels share one list of server
 * addresses. A configuration error ends the process with 2, an abandoned login with 1.
 */
#include "host/HostServices.h"
#include "platform/dataset/LocalTime.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Question.h"
#include "shell/ConfigurationCheck.h"
#include "shell/CrashReport.h"
#include "shell/FocusAfterDialogs.h"
#include "shell/LocalDatabase.h"
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/QtTranslations.h"
#include "shell/SessionSettings.h"
#include "shell/ShellHost.h"
#include "shell/TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

void nameTheApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("MenuApproval"));
    QCoreApplication::setApplicationName(QStringLiteral("shell"));
}

// --check-config without a display: a core application, which loads no platform plugin.
int checkWithoutDisplay(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    nameTheApplication();
    try {
        return checkConfiguration(SessionSettings::load(QCoreApplication::arguments()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    ds::cacheLocalTimeZone();
    QStringList arguments;
    // The arguments are gathered by hand because the choice between a core and a full application
    // depends on them, and Qt's own list needs an application object first.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (SessionSettings::asksForCheck(arguments))
        return checkWithoutDisplay(argc, argv);

    QApplication app(argc, argv);
    nameTheApplication();
    installCrashReport(crashReportFolder());
    // Installed before the login, so that a stop signal during start-up is noted too and is found
    // by the test ahead of exec().
    const TerminationSignals stopSignals;
    const FocusAfterDialogs focusAfterDialogs;

    SessionSettings session;
    try {
        session = SessionSettings::load(QApplication::arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (!useQtTranslations(session.language))
        std::fprintf(stderr, "Não há traduções do Qt para o idioma '%s': os botões padrão ficam em inglês.\n",
                     qPrintable(session.language));

    if (session.caFile.isEmpty() && !session.insecure) {
        std::fprintf(stderr, "O arquivo de CA do servidor não foi configurado ([server] caFile ou --ca-file); "
                             "use --insecure apenas com um servidor nesta máquina, sem TLS.\n");
        return 2;
    }
    const std::shared_ptr<rpc::ServerAddresses> servers = ShellHost::serverAddressesOf(session);
    LoginDialog login(servers, {session.caFile, session.insecure}, session.operatorCode);
    if (!login.run(qEnvironmentVariable("MENUAPPROVAL_PASSWORD")))
        return 1;
    // Must come before ShellHost is built: it takes the session by value and would not see later
    // changes.
    session.operatorCode = login.operatorCode();
    session.operatorName = login.operatorName();

    MainWindow window(session.packageFolder);
    ShellHost shellHost(
        session, &window, window.mdiArea(),
        [&window](const QString &code, const QVariant &parameters) { window.openScreen(code, parameters); }, servers);
    shellHost.setSessionToken(login.token());
    // The reference to login holds because login is declared before shellHost and so is destroyed
    // after it.
    shellHost.setSessionRenewal([&login](const QString &reason) -> std::optional<QString> {
        if (!login.renew(reason))
            return std::nullopt;
        return login.token();
    });
    host::setHost(&shellHost);
    ui::setErrorDisplay([&shellHost](const QString &message) { shellHost.showError(message); });
    ui::setQuestionDisplay([&shellHost](const QString &question) {
        return shellHost.messageDlg(question, host::MsgDlgType::Confirmation, host::mbOK | host::mbCancel, 0) ==
               host::mrOk;
    });

    window.show();
    if (!session.localDatabase.isEmpty())
        ui::guarded([&] { openLocalDatabase(session.localDatabase); });
    if (!session.openScreen.isEmpty())
        ui::guarded([&] { window.openScreen(session.openScreen); });
    // A quit made before exec() is lost to the loop, so a stop during start-up skips the loop and
    // goes straight to the shutdown.
    const int rc = stopSignals.quitRequested() ? 0 : QApplication::exec();
    // Set before the window shuts down, so that the screens it closes do not ask the operator
    // anything.
    shellHost.setExiting();
    window.shutDown();
    login.logout();
    // The displays and the host pointer refer to shellHost, a local of this function, so they are
    // cleared before it is destroyed.
    ui::setQuestionDisplay(nullptr);
    ui::setErrorDisplay(nullptr);
    host::setHost(nullptr);
    return rc;
}
