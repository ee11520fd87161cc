#include "HandlerGuard.h"
#include "HostServices.h"
#include "LocalDatabase.h"
#include "LocalTime.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "PackageLoader.h"
#include "SessionSettings.h"
#include "ShellHost.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

// --check-config: the settings with where each came from, then the screens the package folder
// offers; fails when a package there cannot be read.
static int printConfiguration(const SessionSettings &session)
{
    for (const QString &line : session.configReport)
        std::printf("%s\n", qPrintable(line));
    const PackageLoader packages(session.packageFolder);
    for (const PackageLoader::Screen &screen : packages.screens())
        std::printf("tela %s: %s (%s)\n", qPrintable(screen.info.code), qPrintable(screen.info.caption),
                    qPrintable(screen.package->fileName()));
    for (const QString &problem : packages.problems())
        std::printf("problema: %s\n", qPrintable(problem));
    return packages.problems().isEmpty() ? 0 : 1;
}

int main(int argc, char *argv[])
{
    ds::cacheLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("MenuApproval"));
    QApplication::setApplicationName(QStringLiteral("shell"));

    SessionSettings session;
    try {
        session = SessionSettings::load(QApplication::arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (session.checkConfig)
        return printConfiguration(session);

    LoginDialog login(session.serverHost, session.serverPort, session.operatorCode);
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

    window.show();
    if (!session.localDatabase.isEmpty())
        ui::guarded([&] { openLocalDatabase(session.localDatabase); });
    if (!session.openScreen.isEmpty())
        ui::guarded([&] { window.openScreen(session.openScreen); });
    const int rc = QApplication::exec();
    window.shutDown();
    ui::setErrorDisplay(nullptr);
    host::setHost(nullptr);
    return rc;
}
