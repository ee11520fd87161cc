#include "RelatorioContract.h"

using ds::FieldDef;

namespace contracts::relatorio {

QVector<FieldDef> approvalReportFields()
{
    return {FieldDef::text("CDFILIAL", 4),        FieldDef::text("NMFILIAL", 30),
            FieldDef::text("CDSERVFILI", 5),      FieldDef::text("NMSERVICO", 40),
            FieldDef::dateTime("DTMESCARD"),      FieldDef::dateTime("DTAPROCARDFILI"),
            FieldDef::dateTime("DTAPROCARDMATR"), FieldDef::text("CDOPERAPROCARDMATR", 12),
            FieldDef::text("NMOPERADOR", 40)};
}

const ModuleContract &module()
{
    static const ModuleContract contract = [] {
        const QString name = QStringLiteral("rdmRelatorio");
        const Layout approvals{"QMV31510", approvalReportFields};
        return ModuleContract{name,
                              {{name,
                                "getRelatorio",
                                {{"relatorio", ArgKind::Text}, {"parametros", ArgKind::Variant}},
                                true,
                                Payload::packet(approvals),
                                "the report's rows; the packet's layout is the report's"}},
                              {approvals}};
    }();
    return contract;
}

} // namespace contracts::relatorio
