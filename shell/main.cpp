#include "HandlerGuard.h"
#include "HostServices.h"
#include "MainWindow.h"
#include "SessionSettings.h"
#include "ShellHost.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char *argv[])
{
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

    const QString packageDir = qEnvironmentVariable("MENUAPPROVAL_PACKAGES",
                                                    QDir(QApplication::applicationDirPath()).filePath("../lib"));
    MainWindow window(packageDir);
    ShellHost shellHost(session, &window, window.mdiArea(),
                        [&window](const QString &code, const QVariant &parameters) { window.openScreen(code, parameters); });
    host::setHost(&shellHost);
    ui::setErrorDisplay([&shellHost](const QString &message) { shellHost.showError(message); });

    window.show();
    if (!session.openScreen.isEmpty())
        ui::guarded([&] { window.openScreen(session.openScreen); });
    const int rc = QApplication::exec();
    window.shutDown();
    ui::setErrorDisplay(nullptr);
    host::setHost(nullptr);
    return rc;
}
