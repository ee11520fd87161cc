#pragma once

#include "platform/rpc/ChannelSecurity.h"
#include "platform/rpc/ServerAddresses.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The operator's login: code and password, checked by the application server, which answers
// with the session token and the operator's name. The connection to the server opens as the
// dialog is made, while the operator types.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString &server, int port, const rpc::ClientSecurity &security, const QString &operatorCode,
                QWidget *parent = nullptr);
    // Logs in on the current one of `servers`, or on the next when it cannot be reached.
    LoginDialog(std::shared_ptr<rpc::ServerAddresses> servers, const rpc::ClientSecurity &security,
                const QString &operatorCode, QWidget *parent = nullptr);

    // Logs in without asking when a password is given; asks (again) when there is none or it
    // is refused. False when the operator gives up.
    bool run(const QString &presetPassword);
    // Asks the same operator for his password again after the server refused his session, with
    // the server's `reason` shown; true once a new session is open (token() then holds it).
    bool renew(const QString &reason);

    QString operatorCode() const;
    QString operatorName() const { return operatorName_; }
    QString token() const { return token_; }
    // Revokes the session on the server (at the shell's exit); a server that cannot be reached
    // keeps it until it expires.
    void logout();

private:
    void connectAhead();
    bool tryLogin(const QString &password);

    std::shared_ptr<rpc::ServerAddresses> servers_;
    rpc::ClientSecurity security_;
    QLineEdit *operator_;
    QLineEdit *password_;
    QLabel *error_;
    QString operatorName_, token_;
};
