// The server with the large month (10,000 menus) on a PostgreSQL cluster the benchmark starts
// itself, as a company with many desktops runs it: two server instances on one database, the
// calls going to each in turn. Each call is timed by turns with the same SQL work done bare
// through libpq with prepared statements on the same database: getDados next to the month's
// SELECT with binary results, every value read; confirmar of every row next to one transaction
// of the approval UPDATE of every menu, the history's INSERT of every menu and the month's SELECT.
// Both sides run the small SELECTs of the call's checks as the server does: the session's look-up
// (over the wire only), the operator's access, the cost type, the contract rules, the month's
// observation. Each also with the handler called in the process (the server's own share, without
// the wire).

#include "bench/ServerOnPostgres.h"

#include "appserver/AprovCardMatrModule.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/MenuGrid.h"
#include "appserver/PostgresStatement.h"
#include "appserver/Schema.h"
#include "appserver/SessionStore.h"
#include "appserver/Stamps.h"
#include "bench/GridRows.h"
#include "bench/MonthCalls.h"
#include "bench/Ratios.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/RpcServer.h"
#include "tests/support/PostgresCluster.h"

#include <QDateTime>
#include <array>
#include <cstring>
#include <endian.h>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One server instance on the shared database, with a session of its own.
struct Instance {
    appserver::Database db;
    rpc::ModuleRegistry modules;
    appserver::AprovCardMatrModule approval{db};
    appserver::SessionStore sessions{db};
    rpc::RpcServer server{modules, sessions};
    int port = 0;
    QString token;

    explicit Instance(const QString &url) : db(appserver::DatabaseConfig{{}, url})
    {
        approval.registerIn(modules);
        server.log().setSink([](const QString &) {});
    }
    void start()
    {
        port = server.start("127.0.0.1", 0, rpc::ServerSecurity::plainText());
        token =
            rpc::RpcClient("127.0.0.1", port, rpc::ClientSecurity::plainText()).login("MEDICAO", "senha-medicao").token;
    }
};

struct PgWorld {
    PostgresCluster cluster;
    std::array<std::unique_ptr<Instance>, 2> instances;
    std::array<std::unique_ptr<rpc::RpcClient>, 2> clients;
    int turn = 0; // the instance of the next call
    QDateTime month = QDateTime(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));
    qint64 monthKey = appserver::storedMonth(month.date());
    PGconn *bare = nullptr;
    std::string branches, services, months; // every menu's key, as array literals
    std::string sessionHash;                // of one of the servers' sessions

    PgWorld()
    {
        if (cluster.url().isEmpty())
            throw std::runtime_error("PostgreSQL cannot run here: " + cluster.why().toStdString());
        for (auto &i : instances)
            i = std::make_unique<Instance>(cluster.url());
        appserver::migrateSchema(instances[0]->db);
        appserver::fillLargeMonth(instances[0]->db, 2000, QDate::currentDate(), "MEDICAO", "senha-medicao");
        for (size_t i = 0; i < instances.size(); ++i) {
            instances[i]->start();
            clients[i] =
                std::make_unique<rpc::RpcClient>("127.0.0.1", instances[i]->port, rpc::ClientSecurity::plainText());
        }
        bare = PQconnectdb(cluster.url().toUtf8().constData());
        if (PQstatus(bare) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(bare));
        prepare("month", ("SELECT " + appserver::menuSelectList().toStdString() +
                          " FROM CARDAPIO C JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
                          "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
                          "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = $1 "
                          "WHERE C.DTMESCARD = $2 ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI")
                             .c_str());
        prepare("approve", "UPDATE CARDAPIO C SET DTAPROCARDMATR = $1, CDOPERAPROCARDMATR = $2, NMOPERADOR = $3 "
                           "FROM UNNEST($4::text[], $5::text[], $6::int8[]) AS K(F, S, M) "
                           "WHERE C.DTAPROCARDFILI IS NOT NULL AND C.DTAPROCARDMATR IS NULL AND C.DTLIMAPROVMATR >= $7 "
                           "AND C.CDFILIAL = K.F AND C.CDSERVFILI = K.S AND C.DTMESCARD = K.M");
        prepare("history", "INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, "
                           "DTACAO, DSOBSAPROCARDMATR) "
                           "SELECT F, S, M, 'A', $4, $5, NULL FROM UNNEST($1::text[], $2::text[], $3::int8[]) AS "
                           "K(F, S, M)");
        // The checks every call of the server runs around its work, as it runs them.
        prepare("session", "SELECT O.CDOPERADOR, O.NMOPERADOR FROM SESSAO S JOIN OPERADOR O ON O.CDOPERADOR = "
                           "S.CDOPERADOR WHERE S.DSTOKENHASH = $1 AND S.DTEXPIRA >= $2 AND O.IDATIVO = 'S'");
        prepare("observation", "SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = $1");
        prepare("access", "SELECT IDACESSOAPROV FROM OPERADOR WHERE CDOPERADOR = $1");
        prepare("costType", "SELECT 1 FROM TIPOCUSTO WHERE CDTIPOCUSTO = $1");
        prepare("restricted", "SELECT CDFILIAL FROM FILIAL WHERE IDRESTRAPROVCARD = 'S'");
        prepare("restrictions", "SELECT R.CDFILIAL, R.CDTIPOCUSTO, T.NMTIPOCUSTO, R.VLCUSTOMAX FROM RESTRICAO R "
                                "JOIN TIPOCUSTO T ON T.CDTIPOCUSTO = R.CDTIPOCUSTO ORDER BY R.CDFILIAL, R.CDTIPOCUSTO");
        const appserver::PgResult session(PQexec(bare, "SELECT DSTOKENHASH FROM SESSAO LIMIT 1"));
        if (PQntuples(session.get()) != 1)
            throw std::runtime_error("the servers' sessions are not there");
        sessionHash = PQgetvalue(session.get(), 0, 0);
        const appserver::PgResult keys(PQexec(bare, "SELECT CDFILIAL, CDSERVFILI FROM CARDAPIO ORDER BY 1, 2"));
        for (int r = 0; r < PQntuples(keys.get()); ++r) {
            const char *separator = r ? "," : "{";
            branches.append(separator).append(PQgetvalue(keys.get(), r, 0));
            services.append(separator).append(PQgetvalue(keys.get(), r, 1));
            months.append(separator).append(std::to_string(monthKey));
        }
        branches += "}";
        services += "}";
        months += "}";
    }
    ~PgWorld() { PQfinish(bare); }

    void prepare(const char *name, const char *sql) const
    {
        const appserver::PgResult r(PQprepare(bare, name, sql, 0, nullptr));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(PQerrorMessage(bare));
    }

    void exec(const char *sql) const
    {
        const appserver::PgResult r(PQexec(bare, sql));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(PQerrorMessage(bare));
    }

    // Leaves the month as filled, its dead rows vacuumed away so that every run finds the same
    // tables.
    void resetApprovals() const
    {
        exec("UPDATE CARDAPIO SET DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL");
        exec("DELETE FROM HISTAPROCARDMATR");
        exec("VACUUM CARDAPIO, HISTAPROCARDMATR");
    }

    Instance &instance() const { return *instances[size_t(turn)]; }
    rpc::RpcClient &client() { return *clients[size_t(turn)]; }
    void nextInstance() { turn = (turn + 1) % int(instances.size()); }

    QVector<rpc::CallArgument> readArgs() const { return monthReadArgs(month); }
};

std::unique_ptr<PgWorld> &pgWorldKept()
{
    static std::unique_ptr<PgWorld> world;
    return world;
}

PgWorld &pgWorld()
{
    std::unique_ptr<PgWorld> &w = pgWorldKept();
    if (!w)
        w = std::make_unique<PgWorld>();
    return *w;
}

qint64 int8At(const PGresult *r, int row, int column)
{
    quint64 big = 0;
    std::memcpy(&big, PQgetvalue(r, row, column), sizeof big);
    return qint64(be64toh(big));
}

// The month's SELECT with binary results, every value read as a program would: stamps as
// integers, texts as their bytes. Returns the rows.
int selectMonthBare(const PgWorld &w)
{
    const std::string month = std::to_string(w.monthKey);
    const char *values[] = {"MEDICAO", month.c_str()};
    const appserver::PgResult r(PQexecPrepared(w.bare, "month", 2, values, nullptr, nullptr, 1));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(w.bare));
    const int rows = PQntuples(r.get()), columns = PQnfields(r.get());
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.get(), row, c))
                continue;
            if (PQftype(r.get(), c) == 20) // int8
                benchmark::DoNotOptimize(int8At(r.get(), row, c));
            else
                benchmark::DoNotOptimize(
                    std::string_view(PQgetvalue(r.get(), row, c), size_t(PQgetlength(r.get(), row, c))));
        }
    return rows;
}

void execPrepared(const PgWorld &w, const char *name, int n, const char *const *values)
{
    const appserver::PgResult r(PQexecPrepared(w.bare, name, n, values, nullptr, nullptr, 1));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(w.bare));
}

// A small SELECT of the checks, its rows read.
void selectPrepared(const PgWorld &w, const char *name, int n, const char *const *values)
{
    const appserver::PgResult r(PQexecPrepared(w.bare, name, n, values, nullptr, nullptr, 1));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(w.bare));
    for (int row = 0; row < PQntuples(r.get()); ++row)
        for (int c = 0; c < PQnfields(r.get()); ++c)
            benchmark::DoNotOptimize(PQgetvalue(r.get(), row, c));
}

// The session's look-up every call starts with.
void checkSessionBare(const PgWorld &w)
{
    const std::string now = std::to_string(appserver::storedStamp(QDateTime::currentDateTime()));
    const char *values[] = {w.sessionHash.c_str(), now.c_str()};
    selectPrepared(w, "session", 2, values);
}

// The month's general observation, which both calls answer with the grid.
void selectObservationBare(const PgWorld &w)
{
    const std::string month = std::to_string(w.monthKey);
    const char *values[] = {month.c_str()};
    selectPrepared(w, "observation", 1, values);
}

// getDados's SQL work, done bare; with the session's look-up, as a call over the wire starts.
int getDadosBare(const PgWorld &w, bool session)
{
    if (session)
        checkSessionBare(w);
    selectObservationBare(w);
    return selectMonthBare(w);
}

// confirmar's SQL work on every menu, done bare in one transaction, after the call's checks; with
// the session's look-up, as a call over the wire starts.
void approveEveryRowBare(const PgWorld &w, bool session)
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::string stamp = std::to_string(appserver::storedStamp(now)),
                      today = std::to_string(appserver::storedStamp(now.date()));
    if (session)
        checkSessionBare(w);
    const char *operatorCode[] = {"MEDICAO"}, *costType[] = {"01"};
    selectPrepared(w, "access", 1, operatorCode);
    selectPrepared(w, "costType", 1, costType);
    w.exec("BEGIN");
    selectPrepared(w, "restricted", 0, nullptr);
    selectPrepared(w, "restrictions", 0, nullptr);
    const char *approve[] = {stamp.c_str(),      "MEDICAO",        "Operador de Medição", w.branches.c_str(),
                             w.services.c_str(), w.months.c_str(), today.c_str()};
    execPrepared(w, "approve", 7, approve);
    const char *history[] = {w.branches.c_str(), w.services.c_str(), w.months.c_str(), "MEDICAO", stamp.c_str()};
    execPrepared(w, "history", 5, history);
    if (selectMonthBare(w) != 10000)
        throw std::runtime_error("the large month is not there");
    selectObservationBare(w);
    w.exec("COMMIT");
}

void getDados(PgWorld &w)
{
    const QVariant reply =
        w.client().call(w.instance().token, "QMV31500.rdmAprovCardMatr", "getDados", w.readArgs()).result;
    benchmark::DoNotOptimize(reply);
    w.nextInstance();
}

void BM_GetDadosOnPostgres_ByTurns(benchmark::State &state)
{
    PgWorld &w = pgWorld();
    if (selectMonthBare(w) != 10000)
        state.SkipWithError("the large month is not there");
    byTurns(
        state, "BM_Baseline_LibpqSelect", [] {}, [&] { getDados(w); }, [&] { getDadosBare(w, true); });
}
BENCHMARK(BM_GetDadosOnPostgres_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(21)->UseManualTime();

// The server's own share of getDados: the method's handler called in the process, its reply
// encoded as the server sends it.
void BM_GetDadosOnPostgresInProcess_ByTurns(benchmark::State &state)
{
    PgWorld &w = pgWorld();
    const rpc::MethodSpec *method = w.instance().modules.find("QMV31500.rdmAprovCardMatr", "getDados");
    byTurns(
        state, "BM_Baseline_LibpqSelect", [] {},
        [&] {
            QVector<QVariant> args = argumentValues(w.readArgs());
            callInProcess(*method, args);
        },
        [&] { getDadosBare(w, false); });
}
BENCHMARK(BM_GetDadosOnPostgresInProcess_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(21)->UseManualTime();

void BM_ConfirmarOnPostgres_ByTurns(benchmark::State &state)
{
    PgWorld &w = pgWorld();
    w.resetApprovals();
    const QVector<rpc::CallArgument> args = confirmAllArgs(w.client(), w.instance().token, w.month);
    byTurns(
        state, "BM_Baseline_LibpqUpdateHistorySelect", [&] { w.resetApprovals(); },
        [&] {
            const QVariantList reply =
                w.client().call(w.instance().token, "QMV31500.rdmAprovCardMatr", "confirmar", args).result.toList();
            if (!reply.value(0).toBool())
                state.SkipWithError(qPrintable(reply.value(1).toString()));
            w.nextInstance();
        },
        [&] { approveEveryRowBare(w, true); });
}
BENCHMARK(BM_ConfirmarOnPostgres_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(21)->UseManualTime();

// The server's own share of confirmar: the handler called in the process with the decoded
// arguments, its reply encoded. What the call adds to it is the wire's: the grid sent both ways.
void BM_ConfirmarOnPostgresInProcess_ByTurns(benchmark::State &state)
{
    PgWorld &w = pgWorld();
    w.resetApprovals();
    const QVector<QVariant> args = argumentValues(confirmAllArgs(w.client(), w.instance().token, w.month));
    const rpc::MethodSpec *method = w.instance().modules.find("QMV31500.rdmAprovCardMatr", "confirmar");
    QVector<QVariant> call;
    byTurns(
        state, "BM_Baseline_LibpqUpdateHistorySelect",
        [&] {
            w.resetApprovals();
            call = args;
        },
        [&] { callInProcess(*method, call); }, [&] { approveEveryRowBare(w, false); });
}
BENCHMARK(BM_ConfirmarOnPostgresInProcess_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(21)->UseManualTime();

} // namespace

void endPostgresWorld()
{
    pgWorldKept().reset();
}
