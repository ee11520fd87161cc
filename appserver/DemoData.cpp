/*
 * Fills a database with invented data, either a small varied set around a given day or one large,
 * uniform month for measuring. Both fillers work inside a single transaction, so a failure part
 * way leaves none of their rows. Codes are inserted before the rows that carry them, the order
 * that foreign keys on them need. Values are computed from loop indexes rather than drawn at
 * random, so the same arguments give the same menus.
 */
#include "appserver/DemoData.h"

#include "appserver/BoundValues.h"
#include "appserver/DemoHistory.h"
#include "appserver/Passwords.h"
#include "appserver/Stamps.h"
#include "contracts/AprovCardMatrContract.h"

#include <QDateTime>
#include <stdexcept>

namespace appserver {

// A column's stored stamp, or NULL.
static QVariant stampOrNone(bool present, const QDateTime &dt)
{
    // The null carries the integer type, so the bound value has the column's type even when there
    // is no stamp.
    return present ? QVariant(storedStamp(dt)) : QVariant(QMetaType::fromType<qlonglong>());
}

// Stores a hash of the password, not its text. Opens no transaction: it runs in the caller's.
static void addOperator(const Database &db, const QString &code, const QString &name, bool access,
                        const QString &password)
{
    runWith(
        db,
        QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDACESSOAPROV, DSSENHAHASH) VALUES (?, ?, ?, ?)"),
        {code, name, access ? "S" : "N", hashPassword(password)});
}

void fillDemoData(const Database &db, const QMap<QString, QString> &passwords, const QDate &today)
{
    // Checked before the transaction starts, so a missing password writes nothing. value() gives
    // an empty string for an absent key, so absent and empty are refused alike.
    for (const char *code : {"MATRIZ", "FILIAL01"})
        if (passwords.value(code).isEmpty())
            throw std::runtime_error(
                QStringLiteral("O arquivo de senhas de demonstração não dá a senha de %1.").arg(code).toStdString());
    Transaction t(db);
    const auto exec = [&](const char *sql, const QVariantList &v) { runWith(db, QString::fromLatin1(sql), v); };
    exec("INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO) VALUES (?, ?)", {"01", "Custo Padrão"});
    exec("INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO) VALUES (?, ?)", {"02", "Custo Contratual"});
    exec("INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO) VALUES (?, ?)", {"03", "Custo Orçado"});
    const QStringList groups = {"Região Sul", "Região Sudeste", "Região Nordeste"};
    // The third group's code is stored shorter than its column, as codes typed by hand often are.
    const QStringList groupCodes = {"0000000001", "0000000002", "NE"};
    for (int g = 0; g < groups.size(); ++g)
        exec("INSERT INTO GRUPOFILIAL (CDGRUPFILI, NMGRUPFILI) VALUES (?, ?)", {groupCodes[g], groups[g]});
    addOperator(db, "MATRIZ", "Ana Souza (Matriz)", true, passwords["MATRIZ"]);
    addOperator(db, "FILIAL01", "Bruno Lima (Filial Porto Alegre)", false, passwords["FILIAL01"]);
    // A branch's own operator who may approve, for the per-branch mode (optional).
    if (!passwords.value("FILIAL02").isEmpty())
        addOperator(db, "FILIAL02", "Carla Dias (Filial Curitiba)", true, passwords["FILIAL02"]);

    const QStringList cities = {"Porto Alegre", "Curitiba", "Florianópolis",  "Joinville",
                                "São Paulo",    "Campinas", "Rio de Janeiro", "Belo Horizonte",
                                "Salvador",     "Recife",   "Fortaleza",      "Natal"};
    const QStringList services = {"Almoço", "Jantar", "Lanche da Tarde"};
    // Index 0 is last month, 1 this month and 2 the next; the tests on m below rely on this order.
    // Only year and month are used, so it does not matter that addMonths may shorten the day.
    const QList<QDate> months = {today.addMonths(-1), today, today.addMonths(1)};
    for (int b = 0; b < cities.size(); ++b) {
        const QString branch = QStringLiteral("%1").arg(b + 1, 4, 10, QChar('0'));
        // Branches 0002, 0006 and 0010 are under contract restrictions; 0010's contract data is
        // missing, so its menus count as infringing.
        const bool restricted = b % 4 == 1;
        const bool contractMissing = b == 9;
        // Twelve cities fall into three groups of four by b / 4: branches 0001 to 0004 take the
        // first group, 0009 to 0012 the third. More cities would need more group codes.
        exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDGRUPFILI, CDTIPOCUSTO, IDRESTRAPROVCARD) VALUES (?, ?, ?, "
             "?, ?)",
             {branch, "Filial " + cities[b], groupCodes[b / 4], restricted ? "02" : "01", restricted ? "S" : "N"});
        exec("INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL) VALUES (?, ?)", {"MATRIZ", branch});
        if (b == 0)
            exec("INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL) VALUES (?, ?)", {"FILIAL01", branch});
        if (b == 1 && !passwords.value("FILIAL02").isEmpty())
            exec("INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL) VALUES (?, ?)", {"FILIAL02", branch});
        if (restricted && !contractMissing)
            exec("INSERT INTO RESTRICAO (CDFILIAL, CDTIPOCUSTO, VLCUSTOMAX) VALUES (?, ?, ?)", {branch, "02", 18.0});
        // 0002 has a second, tighter limit under "Custo Padrão", which its lunch and afternoon
        // snack of this month break: the southern group has menus that cannot be approved too.
        if (b == 1)
            exec("INSERT INTO RESTRICAO (CDFILIAL, CDTIPOCUSTO, VLCUSTOMAX) VALUES (?, ?, ?)", {branch, "01", 16.0});
        // Two or three services in turn; the count must not exceed the size of the services list.
        const int serviceCount = 2 + b % 2;
        for (int s = 0; s < serviceCount; ++s) {
            const QString service = QStringLiteral("%1").arg(s + 1, 5, 10, QChar('0'));
            exec("INSERT INTO SERVFILI (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES (?, ?, ?)",
                 {branch, service, services[s]});
            for (int m = 0; m < months.size(); ++m) {
                const QDate first(months[m].year(), months[m].month(), 1);
                // Leaves about one menu in five without its branch's approval: branch 0001's first
                // service has none last month (0 % 5 = 0).
                const bool branchApproved = (b + s + m) % 5 != 0;
                // The head office has approved only last month's menus of the first service, and
                // only where the branch approved before it.
                const bool headApproved = m == 0 && branchApproved && s == 0;
                // Last month's deadline has passed; this month's and next month's are ahead, but for
                // branch 0003, whose menus of this month are due today.
                const bool dueToday = m == 1 && b == 2;
                // The last day of a month is the first of the next minus one day: from 1 February
                // 2024 that gives the 29th.
                const QDateTime deadline = m == 0     ? QDateTime(today.addDays(-3), QTime(23, 59))
                                           : dueToday ? QDateTime(today, QTime(0, 0))
                                                      : QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59));
                // Costs run from 12.5 to 20.5. For branch 0002 this month (b = 1, m = 1) the three
                // services cost 12.5 + 4 = 16.5, 12.5 + 0 = 12.5 and 12.5 + 5 = 17.5, so the first
                // and third exceed its limit of 16 while none exceeds 18. Changing this formula
                // changes which menus infringe.
                exec("INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                     "DTAPROCARDMATR, "
                     "CDOPERAPROCARDMATR, NMOPERADOR, VLCUSTOREFEICAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                     "?)",
                     {branch, service, storedMonth(first),
                      stampOrNone(branchApproved, QDateTime(first.addDays(-5 + s), QTime(9 + b % 8, 15))),
                      storedStamp(deadline), stampOrNone(headApproved, QDateTime(first.addDays(1), QTime(14, 30))),
                      headApproved ? QVariant("MATRIZ") : QVariant(QMetaType::fromType<QString>()),
                      headApproved ? QVariant("Ana Souza (Matriz)") : QVariant(QMetaType::fromType<QString>()),
                      12.5 + (b * 3 + s * 5 + m) % 9});
                // Each head approval gets a matching history row, its stamp 250 above the one
                // stored in the menu.
                if (headApproved)
                    exec("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, DTACAO) "
                         "VALUES (?, ?, ?, ?, ?, ?)",
                         {branch, service, storedMonth(first), "A", "MATRIZ",
                          storedStamp(QDateTime(first.addDays(1), QTime(14, 30))) + 250});
            }
        }
    }
    exec("INSERT INTO OBSMES (DTMESCARDAPROVMATR, DSGERAPROCARDMATR) VALUES (?, ?)",
         {storedMonth(today.addMonths(-1)), "Cardápios do mês revisados pela nutricionista da matriz."});
    // Called before the commit, so what it writes on this thread's connection is kept or rolled
    // back with the rest.
    fillDemoHistory(db, today);
    t.commit();
}

namespace {

// The width of a branch code in the data model: the grid's, which every packet shares.
int branchCodeWidth()
{
    for (const ds::FieldDef &f : contracts::aprovCardMatr::gridFields())
        if (f.name == QLatin1String("CDFILIAL"))
            return f.size;
    throw std::logic_error("the grid has no branch code");
}

// Integer power; an exponent of 0 gives 1. The result must fit an int, which for the branch limit
// below means a code width of at most 6.
int power(int base, int exponent)
{
    int p = 1;
    while (exponent-- > 0)
        p *= base;
    return p;
}

const QLatin1String CodeDigits("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

// Counts the all-digit codes except zero, then those that start with a letter. With a width of 4
// that is 9999 + 26 * 46656 = 1223055.
int largeMonthBranchLimit()
{
    const int width = branchCodeWidth();
    return power(10, width) - 1 + 26 * power(36, width - 1);
}

// Numbers below 10^width are written in decimal, padded with zeros. Later ones start with a
// letter, so they cannot repeat a decimal code. With a width of 4, 9999 is "9999", 10000 is
// "A000", 10036 is "A010" and the last, 1223055, is "ZZZZ".
QString largeMonthBranchCode(int n)
{
    const int width = branchCodeWidth();
    if (n < 1 || n > largeMonthBranchLimit())
        throw std::runtime_error(QStringLiteral("O mês grande vai de 1 a %1 filiais, com códigos de %2 caracteres.")
                                     .arg(largeMonthBranchLimit())
                                     .arg(width)
                                     .toStdString());
    if (n < power(10, width))
        return QStringLiteral("%1").arg(n, width, 10, QChar('0'));
    int rest = n - power(10, width);
    QString code(width, QChar('0'));
    // Writes base-36 digits from the right and stops before the first place. The limit checked
    // above leaves rest between 0 and 25 there, one letter from A to Z.
    for (int at = width - 1; at > 0; --at, rest /= 36)
        code[at] = CodeDigits[rest % 36];
    code[0] = QChar('A' + rest);
    return code;
}

// Gives each branch five services with one menu each, all approved by the branch, at one cost and
// with one deadline. The operator created here is linked to every branch.
void fillLargeMonth(const Database &db, int branches, const QDate &month, const QString &operatorCode,
                    const QString &password)
{
    largeMonthBranchCode(branches); // refuses a count whose codes would not fit
    // A branch takes 12 inserts, so 10000 branches make 120000; one transaction spares a commit
    // for each.
    Transaction t(db);
    const auto exec = [&](const char *sql, const QVariantList &v) { runWith(db, QString::fromLatin1(sql), v); };
    exec("INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO) VALUES (?, ?)", {"01", "Custo Padrão"});
    for (int g = 0; g < 40; ++g)
        exec("INSERT INTO GRUPOFILIAL (CDGRUPFILI, NMGRUPFILI) VALUES (?, ?)",
             {QStringLiteral("%1").arg(g + 1, 10, 10, QChar('0')), QStringLiteral("Grupo %1").arg(g + 1)});
    addOperator(db, operatorCode, "Operador de Medição", true, password);
    const qint64 first = storedMonth(month);
    const qint64 deadline = storedStamp(QDate(month.year(), month.month(), 1).addMonths(1).addDays(-1), QTime(23, 59));
    for (int b = 0; b < branches; ++b) {
        const QString branch = largeMonthBranchCode(b + 1);
        // Deals the branches round the 40 groups: b = 39 goes to group 40 and b = 40 to group 1
        // again.
        exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDGRUPFILI, CDTIPOCUSTO, IDRESTRAPROVCARD) VALUES (?, ?, ?, "
             "'01', 'N')",
             {branch, "Filial " + branch, QStringLiteral("%1").arg(b % 40 + 1, 10, 10, QChar('0'))});
        exec("INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL) VALUES (?, ?)", {operatorCode, branch});
        for (int s = 0; s < 5; ++s) {
            const QString service = QStringLiteral("%1").arg(s + 1, 5, 10, QChar('0'));
            exec("INSERT INTO SERVFILI (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES (?, ?, ?)",
                 {branch, service, QStringLiteral("Serviço %1").arg(s + 1)});
            exec("INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                 "VLCUSTOREFEICAO) "
                 "VALUES (?, ?, ?, ?, ?, 15.0)",
                 {branch, service, first, storedStamp(month, QTime(9, 0)), deadline});
        }
    }
    t.commit();
}

} // namespace appserver
