#include "ConfigurationCheck.h"
#include "CrashReport.h"
#include "FocusAfterDialogs.h"
#include "HandlerGuard.h"
#include "HostServices.h"
#include "LocalDatabase.h"
#include "LocalTime.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "Question.h"
#include "QtTranslations.h"
#include "SessionSettings.h"
#include "ShellHost.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char *argv[])
{
    ds::cacheLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("MenuApproval"));
    QApplication::setApplicationName(QStringLiteral("shell"));
    installCrashReport(crashReportFolder());
    const TerminationSignals stopSignals;
    const FocusAfterDialogs focusAfterDialogs;

    SessionSettings session;
    try {
        session = SessionSettings::load(QApplication::arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (session.checkConfig)
        return checkConfiguration(session);
    if (!useQtTranslations(session.language))
        std::fprintf(stderr, "Não há traduções do Qt para o idioma '%s': os botões padrão ficam em inglês.\n",
                     qPrintable(session.language));

    if (session.caFile.isEmpty() && !session.insecure) {
        std::fprintf(stderr, "O arquivo de CA do servidor não foi configurado ([server] caFile ou --ca-file); "
                             "use --insecure apenas com um servidor nesta máquina, sem TLS.\n");
        return 2;
    }
    LoginDialog login(session.serverHost, session.serverPort, {session.caFile, session.insecure}, session.operatorCode);
    if (!login.run(qEnvironmentVariable("MENUAPPROVAL_PASSWORD")))
        return 1;
    session.operatorCode = login.operatorCode();
    session.operatorName = login.operatorName();

    MainWindow window(session.packageFolder);
    ShellHost shellHost(session, &window, window.mdiArea(), [&window](const QString &code, const QVariant &parameters) {
        window.openScreen(code, parameters);
    });
    shellHost.setSessionToken(login.token());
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
    const int rc = stopSignals.quitRequested() ? 0 : QApplication::exec();
    window.shutDown();
    login.logout();
    ui::setQuestionDisplay(nullptr);
    ui::setErrorDisplay(nullptr);
    host::setHost(nullptr);
    return rc;
}
