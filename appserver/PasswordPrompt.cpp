/*
 * Reads a new password from the first line of standard input, or from two prompts on the terminal
 * that must agree. Each prompt holds an echo guard while its line is read, and guard and Ctrl+C
 * handler share the saved terminal settings. Prompts go to standard error, which leaves standard
 * output alone.
 */
#include "appserver/PasswordPrompt.h"

#include "appserver/OperatorAdmin.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace appserver {

namespace {

// Kept at file level because a signal handler receives nothing but the signal's number.
termios typedSettings; // the terminal as it was before the echo was turned off

// Ctrl+C while the echo is off gives the terminal back as it was.
void restoreAndStop(int)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &typedSettings);
    // 130 is 128 plus SIGINT's 2, the shell's convention; _Exit runs no destructors, so the
    // terminal must already be restored.
    std::_Exit(130);
}

// The terminal's echo off for the object's life.
class EchoOff {
public:
    EchoOff()
    {
        tcgetattr(STDIN_FILENO, &typedSettings);
        termios quiet = typedSettings;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Installed after the settings are saved and before the echo goes, so the handler never
        // restores unset settings.
        previous_ = std::signal(SIGINT, restoreAndStop);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &typedSettings);
        std::signal(SIGINT, previous_);
        // The Enter that was typed was not echoed, so the line is ended here.
        std::fputc('\n', stderr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    void (*previous_)(int);
};

bool readLine(QString &line)
{
    std::string text;
    if (!std::getline(std::cin, text))
        return false;
    // A line ending in CR LF leaves its CR behind: "abc\r" becomes "abc". An empty line still
    // counts as read.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return true;
}

QString typed(const QString &prompt)
{
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    const EchoOff quiet;
    QString line;
    if (!readLine(line))
        throw OperatorAdminError("A senha não foi digitada; nada foi alterado.");
    return line;
}

} // namespace

QString readNewPassword(const QString &operatorCode, bool fromStandardInput)
{
    QString password;
    if (fromStandardInput) {
        if (!readLine(password))
            throw OperatorAdminError(
                "Nenhuma senha chegou pela entrada padrão (--password-stdin lê a primeira linha).");
        return password;
    }
    if (!isatty(STDIN_FILENO))
        throw OperatorAdminError("A senha é digitada no terminal, sem eco. Num script, passe-a pela entrada padrão "
                                 "com --password-stdin.");
    password = typed(QStringLiteral("Nova senha de %1: ").arg(operatorCode));
    // Checked before the repeat is asked for, so a throw here spares the second prompt.
    OperatorAdmin::checkPassword(password);
    if (typed(QStringLiteral("Repita a senha: ")) != password)
        throw OperatorAdminError("As duas senhas digitadas não conferem; nada foi alterado.");
    return password;
}

} // namespace appserver
