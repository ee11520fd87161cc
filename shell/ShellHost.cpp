/*
 * Offers the main window's services as one object: messages, a waiting notice, lookups, MDI
 * windows and the opening of screens. Most methods hand the work to a helper built in the
 * constructor or to a dialog over the main window. The message methods turn the mb button bits
 * into Qt's buttons and Qt's answer back into an mr result. The session and its token are kept
 * here too, and renewSession replaces the token.
 */
#include "shell/ShellHost.h"

#include "host/MdiChild.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/NestedLoop.h"
#include "shell/ListDialog.h"
#include "shell/LookupDialog.h"
#include "shell/WaitIndicator.h"

#include <QDateTime>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <cstdio>

using namespace host;

std::shared_ptr<rpc::ServerAddresses> ShellHost::serverAddressesOf(const SessionSettings &session)
{
    // The session's main server goes first and the others keep their order. The callback only logs
    // a change of server to stderr, with the time in UTC.
    return std::make_shared<rpc::ServerAddresses>(
        QVector<rpc::ServerAddress>{{session.serverHost, session.serverPort}} + session.otherServers,
        [](const rpc::ServerAddress &from, const rpc::ServerAddress &to, const QString &why) {
            std::fprintf(stderr,
                         "%s Servidor %s inacessível (%s): a chamada é repetida em %s, que atende daqui em diante.\n",
                         qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                         qPrintable(from.text()), qPrintable(why), qPrintable(to.text()));
        });
}

// A given address list is shared with the caller; a null one is replaced by a list built from the
// session. The parameter session is moved from at once, so later members read session_, which must
// be declared before them in the class.
ShellHost::ShellHost(SessionSettings session, QMainWindow *mainWindow, QMdiArea *mdi, ScreenOpener openScreen,
                     std::shared_ptr<rpc::ServerAddresses> servers)
    : session_(std::move(session)), servers_(servers ? std::move(servers) : serverAddressesOf(session_)),
      mainWindow_(mainWindow), mdi_(mdi), openScreen_(std::move(openScreen)), wait_(new WaitIndicator(mainWindow)),
      status_(new ScreenStatusBar(mainWindow, mdi)), reports_(session_.reportsFolder, reportUi_)
{
    // The screens write months, weekdays and dates in the session's language, whatever the
    // machine's own locale is; a session without one keeps the machine's.
    if (!session_.language.isEmpty())
        QLocale::setDefault(QLocale(session_.language));
}

ShellHost::~ShellHost() = default;

bool ShellHost::renewSession(const QString &reason)
{
    // Without a renewal function, or when it gives no token, the old token stays and the caller
    // gets false.
    if (!renewal_)
        return false;
    const std::optional<QString> token = renewal_(reason);
    if (!token)
        return false;
    token_ = *token;
    std::fprintf(stderr, "Sessão renovada para o operador %s.\n", qPrintable(session_.operatorCode));
    return true;
}

void ShellHost::loadBPL(const QString &screenCode, const QVariant &parameters)
{
    openScreen_(screenCode, parameters);
}

QWidget *ShellHost::mainForm()
{
    return mainWindow_;
}

void ShellHost::addMdiChild(QWidget *form)
{
    showMdiChild(mdi_, form);
}

void ShellHost::showError(const QString &message)
{
    // The waiting notice comes down first, so that it does not stay up while the operator reads
    // the error.
    hideWait();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), message, QMessageBox::Ok, mainWindow_);
    ui::runNested(nullptr, [&] { return box.exec(); });
}

// Maps the bits one by one, so mbYes | mbNo gives Yes and No. Unknown bits are dropped, and a box
// left with no button gets Ok so that it can be answered.
static QMessageBox::StandardButtons standardButtons(int buttons)
{
    QMessageBox::StandardButtons out;
    if (buttons & mbYes)
        out |= QMessageBox::Yes;
    if (buttons & mbNo)
        out |= QMessageBox::No;
    if (buttons & mbOK)
        out |= QMessageBox::Ok;
    if (buttons & mbCancel)
        out |= QMessageBox::Cancel;
    return out ? out : QMessageBox::Ok;
}

// Has a case for each button that standardButtons can offer; another answer counts as a cancel.
static int modalResult(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    default:
        return mrCancel;
    }
}

int ShellHost::messageDlg(const QString &text, MsgDlgType type, int buttons, int)
{
    QMessageBox box(mainWindow_);
    switch (type) {
    case MsgDlgType::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Erro"));
        break;
    case MsgDlgType::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Aviso"));
        break;
    case MsgDlgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirmação"));
        break;
    // The remaining types share the information icon and title.
    default:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Informação"));
    }
    box.setText(text);
    box.setStandardButtons(standardButtons(buttons));
    return modalResult(ui::runNested(nullptr, [&] { return box.exec(); }));
}

int ShellHost::messageBox(const QString &text, const QString &caption, int buttons, MsgBoxIcon icon, int defaultButton)
{
    QMessageBox box(mainWindow_);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(icon == MsgBoxIcon::Question      ? QMessageBox::Question
                : icon == MsgBoxIcon::Warning     ? QMessageBox::Warning
                : icon == MsgBoxIcon::Error       ? QMessageBox::Critical
                : icon == MsgBoxIcon::Information ? QMessageBox::Information
                                                  : QMessageBox::NoIcon);
    box.setStandardButtons(standardButtons(buttons));
    // Compares the whole value and not its bits, so a single button is expected; a combination
    // such as mbYes | mbNo falls to Ok.
    const QMessageBox::StandardButton def = defaultButton == mbYes      ? QMessageBox::Yes
                                            : defaultButton == mbNo     ? QMessageBox::No
                                            : defaultButton == mbCancel ? QMessageBox::Cancel
                                                                        : QMessageBox::Ok;
    // Must follow setStandardButtons, since Qt looks for the button among those already in the box
    // and ignores one that is not there.
    box.setDefaultButton(def);
    return modalResult(ui::runNested(nullptr, [&] { return box.exec(); }));
}

// The number is ignored; only the caption reaches the notice.
void ShellHost::showWait(int, const QString &caption)
{
    wait_->start(caption);
}

void ShellHost::hideWait()
{
    wait_->stop();
}

bool ShellHost::lookup(const QString &title, ui::DataSource *source, const QString &emptyText)
{
    return LookupDialog::choose(title, source, emptyText, mainWindow_);
}

void ShellHost::pesquisaLista(ui::DataSource *source, const QString &keyField, const QString &caption, bool,
                              QString &list)
{
    if (!source || !source->DataSet()) {
        // With no data set to list, the caption itself becomes the message: Filiais|Nenhuma filial
        // gives the title Filiais and the text Nenhuma filial, and a caption without a bar gives
        // an empty text. list stays as it was.
        QMessageBox box(QMessageBox::Information, caption.section('|', 0, 0), caption.section('|', 1), QMessageBox::Ok,
                        mainWindow_);
        ui::runNested(nullptr, [&] { return box.exec(); });
        return;
    }
    ListDialog::run(*source->DataSet(), keyField, caption, list, mainWindow_);
}
