#pragma once

#include "host/HostServices.h"
#include "reporting/QtReportUi.h"
#include "reporting/ReportRunner.h"
#include "shell/ScreenStatusBar.h"
#include "shell/SessionSettings.h"

#include <functional>
#include <optional>

class QMdiArea;
class QMainWindow;
class WaitIndicator;

// The host services as the shell gives them: session values from the settings, Qt dialogs, the
// wait animation over the main window and the main window's MDI area.
class ShellHost : public host::HostServices {
public:
    using ScreenOpener = std::function<void(const QString &code, const QVariant &parameters)>;
    // Logs the operator in again after the server refused his session (see renewSession): the
    // new token, or nothing when he gives up.
    using SessionRenewal = std::function<std::optional<QString>(const QString &reason)>;

    // `servers` is the list the login used (by default, the session's addresses).
    ShellHost(SessionSettings session, QMainWindow *mainWindow, QMdiArea *mdi, ScreenOpener openScreen,
              std::shared_ptr<rpc::ServerAddresses> servers = nullptr);
    ~ShellHost() override;

    // The session's server addresses as one list for all of the shell's channels; each move from
    // an instance that cannot be reached to the next is a line on standard error (the shell's log).
    static std::shared_ptr<rpc::ServerAddresses> serverAddressesOf(const SessionSettings &session);

    QString operador() const override { return session_.operatorCode; }
    QString nomeOperador() const override { return session_.operatorName; }
    QString filiProc() const override { return session_.branch; }
    bool moduFili() const override { return session_.perBranch; }
    // The instance the next connection dials: the first, or the one the calls moved to.
    QString webURL() const override { return servers_->current().host; }
    int webPort() const override { return servers_->current().port; }
    QString retornaIdioma() const override { return session_.language; }
    QString sessionToken() const override { return token_; }
    void setSessionToken(const QString &token) { token_ = token; }
    void setSessionRenewal(SessionRenewal renewal) { renewal_ = std::move(renewal); }
    bool renewSession(const QString &reason) override;
    bool exiting() const override { return exiting_; }
    // From now on the application is ending: screens close without asking.
    void setExiting() { exiting_ = true; }
    host::ServerTrust serverTrust() const override { return {session_.caFile, session_.insecure}; }
    std::shared_ptr<rpc::ServerAddresses> serverAddresses() const override { return servers_; }

    void loadBPL(const QString &screenCode, const QVariant &parameters) override;
    QWidget *mainForm() override;
    void addMdiChild(QWidget *form) override;

    void setScreenStatus(QWidget *screen, const QString &text) override { status_->setScreenText(screen, text); }
    void showStatusMessage(const QString &text) override { status_->showMessage(text); }
    void showError(const QString &message) override;
    int messageDlg(const QString &text, host::MsgDlgType type, int buttons, int helpContext) override;
    int messageBox(const QString &text, const QString &caption, int buttons, host::MsgBoxIcon icon,
                   int defaultButton) override;

    void showWait(int kind, const QString &caption) override;
    void hideWait() override;

    bool lookup(const QString &title, ui::DataSource *source, const QString &emptyText) override;
    void pesquisaLista(ui::DataSource *source, const QString &keyField, const QString &caption, bool flag,
                       QString &list) override;

    void runReport(const host::ReportRequest &request) override { reports_.run(request); }

private:
    SessionSettings session_;
    std::shared_ptr<rpc::ServerAddresses> servers_;
    QString token_;
    SessionRenewal renewal_;
    bool exiting_ = false;
    QMainWindow *mainWindow_;
    QMdiArea *mdi_;
    ScreenOpener openScreen_;
    WaitIndicator *wait_;
    ScreenStatusBar *status_;
    QtReportUi reportUi_;
    ReportRunner reports_;
};
