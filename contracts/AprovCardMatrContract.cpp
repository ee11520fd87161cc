/*
 * Describes the packets and methods of the approval module as data, for checking calls and
 * replies. The field functions give each packet's columns in order; build() wraps them in named
 * layouts, combines these into payload shapes and lists one contract per method. module() builds
 * the table once and hands out the same object from then on. Client functions pass their arguments
 * by position, so a change of order here must be made there too.
 */
#include "contracts/AprovCardMatrContract.h"

using ds::FieldDef;

namespace contracts::aprovCardMatr {

// The order is part of the layout. Names come from gridField so that other code can refer to the
// same constants. The numbers are text widths: a branch code has at most 4 characters and a
// service code 5.
QVector<FieldDef> gridFields()
{
    using namespace gridField;
    return {FieldDef::dateTime(Deadline),     FieldDef::fixedText(Marked, 1),    FieldDef::text(Branch, 4),
            FieldDef::text(BranchName, 30),   FieldDef::text(Service, 5),        FieldDef::text(ServiceName, 40),
            FieldDef::dateTime(BranchApproval), FieldDef::text(ApproverCode, 12), FieldDef::text(ApproverName, 40),
            FieldDef::dateTime(Approval),     FieldDef::text(Observation, 80),   FieldDef::dateTime(Month),
            FieldDef::text(Restricted, 1)};
}

QVector<FieldDef> observationFields()
{
    // The text here may take 2000 characters, while the Observation column of a grid row takes 80;
    // one cannot be copied into the other without regard to length.
    return {FieldDef::dateTime(observationField::Month), FieldDef::text(observationField::Text, 2000)};
}

QVector<FieldDef> groupFields()
{
    return {FieldDef::text("CDGRUPFILI", 10), FieldDef::text("NMGRUPFILI", 40)};
}

QVector<FieldDef> branchFields()
{
    return {FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDFILIAL", 4), FieldDef::text("NMFILIAL", 30)};
}

QVector<FieldDef> serviceFields()
{
    // Carries the branch name beside the service, so that services of the same name in different
    // branches can be told apart.
    return {FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDCHAVE", 9), FieldDef::text("NMFILIAL", 30),
            FieldDef::text("CDSERVFILI", 5), FieldDef::text("NMSERVICO", 40)};
}

QVector<FieldDef> monthFields()
{
    // DTMESCARD is text in the form "MM/yyyy", which does not sort by calendar: "01/2024" comes
    // before "12/2023" as text. DTORDENA is a date-time and sorts correctly.
    return {FieldDef::text("DTMESCARD", 18), FieldDef::dateTime("DTORDENA")};
}

QVector<FieldDef> parameterFields()
{
    // The same name and width as the code in restrictionFields and in the cost-type list, so the
    // values can be compared directly.
    return {FieldDef::text("CDTIPOCUSTO", 2)};
}

QVector<FieldDef> restrictionFields()
{
    return {FieldDef::text("CDTIPOCUSTO", 2), FieldDef::text("NMTIPOCUSTO", 40), FieldDef::floating("VLCUSTOMAX"),
            FieldDef::floating("VLCUSTOREFEICAO"), FieldDef::fixedText("IDINFRINGE", 1)};
}

QVector<FieldDef> historyFields()
{
    // IDACAO holds a single letter, "A" for an approval or "C" for its withdrawal. The last field
    // has the name and width of the grid's Observation column.
    return {FieldDef::dateTime("DTACAO"), FieldDef::fixedText("IDACAO", 1), FieldDef::text("CDOPERADOR", 12),
            FieldDef::text("NMOPERADOR", 40), FieldDef::text("DSOBSAPROCARDMATR", 80)};
}

namespace {

// These arguments are shared by several methods, so changing a kind here changes it for all of
// them. They are namespace-scope objects used by build(), so module() should not be called from
// another file's static initialiser, where they may not be constructed yet.
const Argument grupo{"grupo", ArgKind::Text};
const Argument operador{"operador", ArgKind::Text};
// In-out: the server may replace the list, and the client therefore takes it by non-const
// reference.
const Argument listaFili{"listaFili", ArgKind::TextInOut};
const Argument listaServ{"listaServ", ArgKind::TextInOut};
const Argument mes{"mes", ArgKind::Date};
const Argument observacao{"observacao", ArgKind::Variant};
const Argument grade{"grade", ArgKind::Variant};

// Each method row reads: module, name, arguments, whether the reply is enveloped, payload shape,
// and a note on its meaning. The layouts are listed again at the end, so a new one has to be added
// both to its method and to that list.
ModuleContract build()
{
    const QString name = QStringLiteral("QMV31500.rdmAprovCardMatr");
    const Layout gridLayout{"grid", gridFields}, observationLayout{"observation", observationFields},
        groupLayout{"groups", groupFields}, branchLayout{"branches", branchFields},
        serviceLayout{"services", serviceFields}, monthLayout{"months", monthFields},
        parameterLayout{"parameters", parameterFields}, restrictionLayout{"restrictions", restrictionFields},
        historyLayout{"history", historyFields};
    // Named once because getDados, confirmar and cancelar share these shapes; the variations, such
    // as orErrorText or nullable, are applied where a method needs them.
    const Payload grid = Payload::packet(gridLayout);
    const Payload observation = Payload::packet(observationLayout);
    // Both decisions take these seven arguments in this order. confirmar appends tipoCusto and
    // flagRestricao, making nine, so an argument inserted here moves the positions in both
    // methods.
    const QVector<Argument> decision{grupo, listaFili, listaServ, mes, operador, observacao, grade};
    QVector<Argument> confirm = decision;
    confirm << Argument{"tipoCusto", ArgKind::Text} << Argument{"flagRestricao", ArgKind::TextInOut};
    // The place of a modifier matters. In getParametros orErrorText covers the whole array, so a
    // text may replace it; in getDados it covers element 0 alone, and the grid must still be a
    // packet. In confirmar nullable applies to the whole array, so a reply is either Null or all
    // three elements. verificaAcessoOper is the one row with false: its boolean comes without an
    // envelope.
    return {name,
            {
                {name, "verificaAcessoOper", {operador}, false, Payload::boolean(), "may approve and revise menus"},
                {name,
                 "getParametros",
                 {{"filiProc", ArgKind::Text}, {"idioma", ArgKind::Text}},
                 true,
                 Payload::array({Payload::packet(parameterLayout), Payload::text()}).orErrorText(),
                 "the branch's cost type and its name; the text says the branch is unknown"},
                {name, "getGrupoFili", {}, true, Payload::packet(groupLayout), ""},
                {name, "getFiliaisdoGrupo", {grupo, operador}, true, Payload::packet(branchLayout), ""},
                {name, "getServico", {grupo, listaFili, operador}, true, Payload::packet(serviceLayout), ""},
                {name,
                 "getMesCardapio",
                 {grupo, listaFili, operador, listaServ},
                 true,
                 Payload::packet(monthLayout),
                 "DTMESCARD as \"MM/yyyy\""},
                {name,
                 "getDados",
                 {grupo, listaFili, listaServ, mes, operador},
                 true,
                 Payload::array({observation.orErrorText(), grid}),
                 "the month's observation and one row per branch service"},
                {name,
                 "GetRestricoes",
                 {{"filial", ArgKind::TextInOut}, {"servico", ArgKind::TextInOut}, mes},
                 true,
                 Payload::boolean(),
                 "the menu infringes its contract"},
                {name,
                 "getRestricoesCardapio",
                 {{"filial", ArgKind::Text}, {"servico", ArgKind::Text}, mes},
                 true,
                 Payload::array({Payload::boolean(), Payload::boolean(), Payload::packet(restrictionLayout)}),
                 "the branch is restricted, the menu infringes its contract, and each restriction judged (none: the "
                 "contract data is missing)"},
                {name, "confirmar", confirm, true, Payload::array({observation, grid, Payload::text()}).nullable(),
                 "the new observation and grid, and \"S\" when a restriction left menus unapproved (Null when no grid "
                 "was sent)"},
                {name, "cancelar", decision, true, grid.nullable(), "the new grid (Null when no grid was sent)"},
                {name,
                 "getHistoricoCardapio",
                 {{"filial", ArgKind::Text}, {"servico", ArgKind::Text}, mes},
                 true,
                 Payload::packet(historyLayout),
                 "the menu's decisions, oldest first: IDACAO \"A\" approved, \"C\" approval withdrawn"},
            },
            {gridLayout, observationLayout, groupLayout, branchLayout, serviceLayout, monthLayout, parameterLayout,
             restrictionLayout, historyLayout}};
}

} // namespace

const ModuleContract &module()
{
    // Built on the first call and kept until the program ends, so references to it stay valid; the
    // language makes this initialisation thread-safe.
    static const ModuleContract contract = build();
    return contract;
}

} // namespace contracts::aprovCardMatr
