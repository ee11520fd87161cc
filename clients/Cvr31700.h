#pragma once

#include <QObject>
#include <QStringList>

class QComboBox;

namespace host {

class TNetConnection;

// The host's cost-type data module: the cost types last read with ListaTipoCusto. The screen
// releases it after filling its combo box.
class TdtmCustProd : public QObject {
    Q_OBJECT
public:
    QStringList codes;
    QStringList names;
};

} // namespace host

// The cost-type data module of the session; null until ListaTipoCusto creates it.
extern host::TdtmCustProd *dtmCustProd;

// The captions of the cost types ("01 - Custo Padrão"), read through the cost-type connection
// (module "HZT64218.rdmCustProd"); creates dtmCustProd when it is null. Errors raise HostError.
QStringList ListaTipoCusto(host::TNetConnection &connection, host::TdtmCustProd *&dataModule);
// Selects in the combo the entry of the cost-type code; with no such code, the entry whose name
// is `text`; with neither, no entry (the combo's text is then empty).
void PreencheCombo(QComboBox *combo, const QString &code, const QString &text);
// The cost-type number of the combo entry at `index` (as listed by the last ListaTipoCusto);
// 0 for no entry.
int NumeroTipoCusto(int index);
