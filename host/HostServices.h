#pragma once

#include "host/ReportRequest.h"

#include <QString>
#include <QVariant>
#include <memory>

class QWidget;

namespace rpc {
class ServerAddresses;
}

namespace ui {
class DataSource;
}

namespace host {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };
enum MsgDlgButton { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
enum class MsgBoxIcon { None, Question, Information, Warning, Error };

// How connections trust the application server: the CA certificates (a PEM file) that sign its
// certificate, or plain text to a server on this machine when the operator asked for it.
struct ServerTrust {
    QString caFile;
    bool insecure = false;
};

// Everything the screens need from the host application. The shell implements it with real
// windows; tests replace it with a scripted host. Installed once with setHost() before any
// screen is created; screens reach it only through the functions of this library.
class HostServices {
public:
    virtual ~HostServices() = default;

    // Session of the logged-in operator.
    virtual QString operador() const = 0;
    virtual QString nomeOperador() const = 0;
    virtual QString filiProc() const = 0;
    virtual bool moduFili() const = 0;
    virtual QString webURL() const = 0;
    virtual int webPort() const = 0;
    virtual QString retornaIdioma() const = 0;
    // Session token that connections present to the application server.
    virtual QString sessionToken() const = 0;
    virtual ServerTrust serverTrust() const = 0;
    // The server refused the session (expired or ended): asks the operator to log in again, his
    // code fixed, `reason` shown. True once a new session token is in place; false when he gives
    // up, everything on screen then staying as it was.
    virtual bool renewSession(const QString &reason)
    {
        Q_UNUSED(reason);
        return false;
    }
    // Whether the application is ending (the operator's exit went through, or the process was told
    // to stop): screens close without asking then.
    virtual bool exiting() const { return false; }
    // Every instance of the application server, when several serve the session's database: a
    // connection that cannot reach its own moves to the next. Null when there is one.
    virtual std::shared_ptr<rpc::ServerAddresses> serverAddresses() const = 0;

    // Loads another screen package by its screen code and starts it with the parameters.
    virtual void loadBPL(const QString &screenCode, const QVariant &parameters) = 0;

    // The main window, over which the wait animation and dialogs are shown.
    virtual QWidget *mainForm() = 0;
    // Makes a screen a multi-document child of the main window and shows it.
    virtual void addMdiChild(QWidget *form) = 0;

    // The main window's status bar. A screen's own line (an empty text clears it) is shown while
    // that screen is the active one and forgotten with the screen; a passing message tells the
    // outcome of what the operator just did, until the next one.
    virtual void setScreenStatus(QWidget *screen, const QString &text) = 0;
    virtual void showStatusMessage(const QString &text) = 0;

    // The general error display (also MensErro's error message).
    virtual void showError(const QString &message) = 0;
    // The toolkit's message dialog of a type with a set of MsgDlgButton; returns a ModalResult.
    virtual int messageDlg(const QString &text, MsgDlgType type, int buttons, int helpContext) = 0;
    // The platform's standard message box; returns a ModalResult.
    virtual int messageBox(const QString &text, const QString &caption, int buttons, MsgBoxIcon icon,
                           int defaultButton) = 0;

    // Wait animation: shown modeless over the main window until hidden; hiding with none shown
    // does nothing.
    virtual void showWait(int kind, const QString &caption) = 0;
    virtual void hideWait() = 0;

    // Single-choice lookup over the rows of a data source; true when the operator picked a row,
    // the data set then being positioned on it.
    virtual bool lookup(const QString &title, ui::DataSource *source, const QString &emptyText) = 0;
    // Multi-select list dialog; `list` is the current selection text in and the new one out.
    virtual void pesquisaLista(ui::DataSource *source, const QString &keyField, const QString &caption, bool flag,
                               QString &list) = 0;

    // The report service: runs one report (see ReportRequest). Failures raise HostError with a
    // text for the operator; nothing is printed or saved half.
    virtual void runReport(const ReportRequest &request) = 0;
};

void setHost(HostServices *services);
// The installed host; throws HostError when none is installed.
HostServices &theHost();

} // namespace host
