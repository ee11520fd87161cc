#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// The session of the logged-in operator, as the screens read it.
QString Operador();
QString NomeOperador();
QString FiliProc();
bool ModuFili();
QString WebURL();
int WebPort();
QString RetornaIdioma();
void LoadBPL(const QString &screenCode, const QVariant &parameters);
// The host application's main window.
QWidget *MainForm();
