#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The operator's login: code and password, checked by the application server, which answers
// with the session token and the operator's name.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString &server, int port, const QString &operatorCode, QWidget *parent = nullptr);

    // Logs in without asking when a password is given; asks (again) when there is none or it
    // is refused. False when the operator gives up.
    bool run(const QString &presetPassword);

    QString operatorCode() const;
    QString operatorName() const { return operatorName_; }
    QString token() const { return token_; }

private:
    bool tryLogin(const QString &password);

    QString server_;
    int port_;
    QLineEdit *operator_;
    QLineEdit *password_;
    QLabel *error_;
    QString operatorName_, token_;
};
