/*
 * Describes the report module, with one method for all the rows and one for a part of them. Both
 * use the same row layout, so rows fetched in parts have the same columns as a whole fetch. The
 * key fields name the columns a caller takes from its last row to ask for the next part.
 */
#include "contracts/RelatorioContract.h"

using ds::FieldDef;

namespace contracts::relatorio {

QVector<FieldDef> approvalReportFields()
{
    // The three key columns must stay among these, since a caller builds the next key from a
    // received row.
    return {FieldDef::text("CDFILIAL", 4),        FieldDef::text("NMFILIAL", 30),
            FieldDef::text("CDSERVFILI", 5),      FieldDef::text("NMSERVICO", 40),
            FieldDef::dateTime("DTMESCARD"),      FieldDef::dateTime("DTAPROCARDFILI"),
            FieldDef::dateTime("DTAPROCARDMATR"), FieldDef::text("CDOPERAPROCARDMATR", 12),
            FieldDef::text("NMOPERADOR", 40)};
}

QStringList partKeyFields()
{
    // The order must match both the report's sorting and the key sent to the server. With another
    // order, continuing after a key could skip rows or repeat them.
    return {QStringLiteral("CDFILIAL"), QStringLiteral("CDSERVFILI"), QStringLiteral("DTMESCARD")};
}

const ModuleContract &module()
{
    static const ModuleContract contract = [] {
        const QString name = QStringLiteral("rdmRelatorio");
        // Shared by both methods, and named after the one report it describes; a report with other
        // columns would not fit this layout.
        const Layout approvals{"QMV31510", approvalReportFields};
        // The key is a variant because it is Null for the first part and a list afterwards. The
        // count is any() because it is an integer once and Null later; the client checks it for
        // the first part.
        return ModuleContract{name,
                              {{name,
                                "getRelatorio",
                                {{"relatorio", ArgKind::Text}, {"parametros", ArgKind::Variant}},
                                true,
                                Payload::packet(approvals),
                                "the report's rows; the packet's layout is the report's"},
                               {name,
                                "getRelatorioParte",
                                {{"relatorio", ArgKind::Text},
                                 {"parametros", ArgKind::Variant},
                                 {"depois", ArgKind::Variant},
                                 {"limite", ArgKind::Variant}},
                                true,
                                Payload::array({Payload::packet(approvals), Payload::any()}),
                                "at most `limite` of the rows after the key `depois`, in the report's order; the count "
                                "of all the report's rows with the first part (Null after it)"}},
                              {approvals}};
    }();
    return contract;
}

} // namespace contracts::relatorio
