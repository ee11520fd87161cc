#pragma once

#include "host/HostServices.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMdiArea>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The host as tests script it: session values to set, answers to dialogs queued in advance, and a
// record of every message, error, wait animation and LoadBPL call. Installs itself as the host
// (and its error display) for its lifetime.
class ScriptedHost : public host::HostServices {
public:
    ScriptedHost();
    ~ScriptedHost() override;

    struct Message {
        QString text;
        host::MsgDlgType type;
        int buttons;
        QString caption; // message boxes only
        host::MsgBoxIcon icon = host::MsgBoxIcon::None;
        int defaultButton = 0;
        bool operator==(const Message &) const = default;
    };
    struct Wait {
        int kind;
        QString caption;
    };

    // Session.
    QString op = "MATRIZ", opName = "Operador da Matriz", branch = "0001", language = "pt_BR";
    bool perBranch = false;
    QString serverHost = "127.0.0.1", token = "scripted-session-token";
    int serverPort = 0;
    host::ServerTrust trust{QString(), true};      // the tests' servers listen in plain text on loopback
    std::shared_ptr<rpc::ServerAddresses> servers; // none: one server

    // Answers, taken in order; an empty queue answers mrOk to messages.
    QList<int> answers;
    // The lookup picks this row (-1: cancels); the list dialog returns this text (nullopt: cancels).
    int lookupRow = -1;
    std::optional<QString> listAnswer;

    // The operator's answer when the server refuses the session: a new token, or nothing when he
    // gives up (the default). Each refusal's text is recorded.
    std::function<std::optional<QString>()> renewal;
    QStringList renewals;

    // Record.
    QList<Message> messages;
    QStringList errors;
    QList<Wait> waits;
    bool waitShown = false;
    QList<QPair<QString, QVariant>> bplCalls;
    QStringList lookups;
    // Each screen's status line as it stands, and every passing status message.
    QHash<QWidget *, QString> screenStatus;
    QStringList statusMessages;
    QStringList listCaptions;
    // The key values of the rows each list dialog offered, and the selection text it was given.
    QList<QStringList> listRows;
    QStringList listSelections;

    // Report runs. With a runner set, each run goes to it; without one, the run raises the
    // screen's parameters event on the parameters of `reportDeclares` and is recorded with what
    // the screen left in them.
    std::function<void(const host::ReportRequest &)> reportRunner;
    QVector<host::ReportParam> reportDeclares;
    struct ReportRun {
        QString code;
        host::ReportAction action;
        host::ReportParams params;
        bool proceed;
    };
    QList<ReportRun> reportRuns;

    QMainWindow mainWindow;
    QMdiArea *mdi;

    // Closes every screen as the shell does when it ends: without the questions a close by the
    // operator may ask. The windows, and whatever else their closing left to delete later, are
    // deleted before it returns, as the shell's event loop would delete them.
    void closeScreens();
    // Whether closeScreens is running.
    bool exiting() const override { return ending_; }

    QString operador() const override { return op; }
    QString nomeOperador() const override { return opName; }
    QString filiProc() const override { return branch; }
    bool moduFili() const override { return perBranch; }
    QString webURL() const override { return serverHost; }
    int webPort() const override { return serverPort; }
    QString retornaIdioma() const override { return language; }
    QString sessionToken() const override { return token; }
    host::ServerTrust serverTrust() const override { return trust; }
    bool renewSession(const QString &reason) override;
    std::shared_ptr<rpc::ServerAddresses> serverAddresses() const override { return servers; }
    void loadBPL(const QString &code, const QVariant &parameters) override { bplCalls.append({code, parameters}); }
    QWidget *mainForm() override { return &mainWindow; }
    void addMdiChild(QWidget *form) override;
    void setScreenStatus(QWidget *screen, const QString &text) override;
    void showStatusMessage(const QString &text) override { statusMessages << text; }
    void showError(const QString &message) override { errors << message; }
    int messageDlg(const QString &text, host::MsgDlgType type, int buttons, int helpContext) override;
    int messageBox(const QString &text, const QString &caption, int buttons, host::MsgBoxIcon icon,
                   int defaultButton) override;
    void showWait(int kind, const QString &caption) override;
    void hideWait() override;
    bool lookup(const QString &title, ui::DataSource *source, const QString &emptyText) override;
    void pesquisaLista(ui::DataSource *source, const QString &keyField, const QString &caption, bool flag,
                       QString &list) override;
    void runReport(const host::ReportRequest &request) override;

private:
    int nextAnswer();
    bool ending_ = false;
};

// Ends a screen test as the shell ends: every screen closed and deleted, then the host, then the
// server the screens called.
template <class Server> void endScreenTest(std::unique_ptr<ScriptedHost> &host, std::unique_ptr<Server> &server)
{
    if (host)
        host->closeScreens();
    host.reset();
    server.reset();
}
