/*
 * Describes the cost-type module: one enveloped method without arguments, whose reply is a packet
 * of codes and names. The same field list also sets up the dataset that reads the packet.
 */
#include "contracts/CustProdContract.h"

using ds::FieldDef;

namespace contracts::custProd {

QVector<FieldDef> costTypeFields()
{
    return {FieldDef::text("CDTIPOCUSTO", 2), FieldDef::text("NMTIPOCUSTO", 40)};
}

const ModuleContract &module()
{
    // The lambda lets the constant be assembled in steps yet built only once, on the first call.
    static const ModuleContract contract = [] {
        const QString name = QStringLiteral("HZT64218.rdmCustProd");
        const Layout costTypes{"cost types", costTypeFields};
        return ModuleContract{name, {{name, "getTiposCusto", {}, true, Payload::packet(costTypes), ""}}, {costTypes}};
    }();
    return contract;
}

} // namespace contracts::custProd
