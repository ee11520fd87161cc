/*
 * Forwards each session question to the host services object. Nothing is cached here, so a value
 * read twice may differ if the host's has changed meanwhile.
 */
#include "host/Session.h"

#include "host/HostServices.h"

using host::theHost;

QString Operador()
{
    return theHost().operador();
}
QString NomeOperador()
{
    return theHost().nomeOperador();
}
QString FiliProc()
{
    return theHost().filiProc();
}
bool ModuFili()
{
    return theHost().moduFili();
}
QString WebURL()
{
    return theHost().webURL();
}
int WebPort()
{
    return theHost().webPort();
}
QString RetornaIdioma()
{
    return theHost().retornaIdioma();
}
void LoadBPL(const QString &screenCode, const QVariant &parameters)
{
    theHost().loadBPL(screenCode, parameters);
}
QWidget *MainForm()
{
    return theHost().mainForm();
}
