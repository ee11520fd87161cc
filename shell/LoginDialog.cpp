/*
 * Exchanges an operator code and password for a session token on the application server. run() and
 * renew() both lead to the modal dialog, whose OK button goes through tryLogin() and closes the
 * dialog only when that succeeds; otherwise the message is shown and the operator may try again.
 * tryLogin() alone fills the token and the operator's name, and logout() gives the token back.
 */
#include "shell/LoginDialog.h"

#include "platform/rpc/RpcClient.h"
#include "platform/rpc/WireError.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cstdio>

// Wraps the one server in a list of one, so that the rest of the class deals with address lists
// only.
LoginDialog::LoginDialog(const QString &server, int port, const rpc::ClientSecurity &security,
                         const QString &operatorCode, QWidget *parent)
    : LoginDialog(std::make_shared<rpc::ServerAddresses>(QVector<rpc::ServerAddress>{{server, port}}), security,
                  operatorCode, parent)
{
}

LoginDialog::LoginDialog(std::shared_ptr<rpc::ServerAddresses> servers, const rpc::ClientSecurity &security,
                         const QString &operatorCode, QWidget *parent)
    : QDialog(parent), servers_(std::move(servers)), security_(security), operator_(new QLineEdit(operatorCode)),
      password_(new QLineEdit), error_(new QLabel)
{
    setWindowTitle(QStringLiteral("Acesso ao sistema"));
    password_->setEchoMode(QLineEdit::Password);
    operator_->setObjectName(QStringLiteral("edtOperador"));
    password_->setObjectName(QStringLiteral("edtSenha"));
    operator_->setMaxLength(12);
    error_->setStyleSheet(QStringLiteral("color: #b00020"));
    error_->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Operador:"), operator_);
    form->addRow(QStringLiteral("Senha:"), password_);
    form->addRow(QStringLiteral("Servidor:"), new QLabel(servers_->current().text()));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (tryLogin(password_->text()))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    if (!operatorCode.isEmpty())
        password_->setFocus();
    connectAhead();
}

// At the end of a slow line the connection's opening takes several round trips; made while the
// operator types, it costs the login nothing. What prevents it (an unreadable CA file, plain text
// to a remote host) the login says, raised again when the operator asks to enter.
void LoginDialog::connectAhead()
{
    try {
        rpc::RpcClient(servers_->current(), servers_, security_).connectAhead();
    } catch (const rpc::WireError &) {
    }
}

QString LoginDialog::operatorCode() const
{
    // Normalized here for the login and for callers alike: " ab1 " is sent and reported as "AB1".
    return operator_->text().trimmed().toUpper();
}

bool LoginDialog::tryLogin(const QString &password)
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack, so each one set must be restored once. The guard does it
        // on return and also when login() throws, before the handler below runs.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        rpc::RpcClient client(servers_->current(), servers_, security_, 15000);
        const rpc::RpcClient::Login login = client.login(operatorCode(), password);
        // Stored only once login() has returned: a refused renewal leaves the earlier token and
        // name in place.
        token_ = login.token;
        operatorName_ = login.operatorName;
        return true;
    } catch (const rpc::WireError &e) {
        error_->setText(e.message());
        password_->clear();
        password_->setFocus();
        return false;
    }
}

// Without a token there is nothing to revoke, so a second call does nothing. A failure only goes
// to stderr, and the token is forgotten here either way.
void LoginDialog::logout()
{
    if (token_.isEmpty())
        return;
    try {
        rpc::RpcClient(servers_->current(), servers_, security_, 5000).logout(token_);
    } catch (const rpc::WireError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    token_.clear();
}

// The preset password gets a single silent try, and only with an operator code to go with it. If
// it is refused, tryLogin() has already filled the error label, so the dialog opens with the
// reason in view.
bool LoginDialog::run(const QString &presetPassword)
{
    if (!presetPassword.isEmpty() && !operatorCode().isEmpty() && tryLogin(presetPassword))
        return true;
    return exec() == QDialog::Accepted;
}

// The code is locked while the dialog runs, so the new session belongs to the same operator; the
// guard unlocks it on every way out. Giving up returns false and leaves token_ as it was.
bool LoginDialog::renew(const QString &reason)
{
    operator_->setReadOnly(true);
    const auto unlock = qScopeGuard([this] { operator_->setReadOnly(false); });
    error_->setText(reason);
    password_->clear();
    password_->setFocus();
    return exec() == QDialog::Accepted;
}
