/*
 * Reads the cost types into a data module, builds the combo box captions from them and later
 * translates between combo entries and codes. The translation goes by entry index, so the combo
 * must hold the captions of the latest ListaTipoCusto in the order returned. The codes are shared
 * by the whole program: a second listing changes the answers for combos filled earlier.
 */
#include "clients/Cvr31700.h"

#include "clients/CustProdClient.h"
#include "contracts/CustProdContract.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>

host::TdtmCustProd *dtmCustProd = nullptr;

// The codes behind the captions of the last list, by entry index.
static QStringList listedCodes;

QStringList ListaTipoCusto(host::TNetConnection &connection, host::TdtmCustProd *&dataModule)
{
    ds::ClientDataSet types(QStringLiteral("cdsTipoCusto"));
    types.setFieldDefs(contracts::custProd::costTypeFields());
    types.setData(contracts::CustProdClient(connection).getTiposCusto());
    // The fetch comes before this point, so an error raised by it leaves the earlier lists as they
    // were and creates no module.
    if (!dataModule)
        dataModule = new host::TdtmCustProd;
    dataModule->codes.clear();
    dataModule->names.clear();
    QStringList captions;
    for (types.First(); !types.Eof(); types.Next()) {
        const QString code = types.FieldByName("CDTIPOCUSTO").AsString();
        const QString name = types.FieldByName("NMTIPOCUSTO").AsString();
        dataModule->codes << code;
        dataModule->names << name;
        captions << QStringLiteral("%1 - %2").arg(code, name);
    }
    // A separate copy, so the two functions below still work after the screen has released the
    // data module.
    listedCodes = dataModule->codes;
    return captions;
}

void PreencheCombo(QComboBox *combo, const QString &code, const QString &text)
{
    // An empty code goes straight to the search by name. That search compares all that follows the
    // first separator: "01 - Custo - A" matches the text "Custo - A".
    int index = code.trimmed().isEmpty() ? -1 : listedCodes.indexOf(code.trimmed());
    if (index < 0 && !text.trimmed().isEmpty())
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (combo->itemText(i).section(QStringLiteral(" - "), 1) == text.trimmed())
                index = i;
    // The codes may outnumber the combo's entries when it was filled from another listing; such an
    // index selects nothing.
    combo->setCurrentIndex(index < combo->count() ? index : -1);
}

int NumeroTipoCusto(int index)
{
    // "01" gives 1; a code that is not a number also gives 0, the same as no entry.
    return index >= 0 && index < listedCodes.size() ? listedCodes[index].toInt() : 0;
}
