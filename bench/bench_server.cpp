// The server with the large month (2,000 branches x 5 services = 10,000 menus) on SQLite, over
// loopback, next to baselines measured in the same run on the same database file through
// sqlite3's own C API: the prepared SELECT of the month's rows, the same rows as a plain protobuf
// message built, serialized and parsed, and the approval UPDATE prepared once in one
// transaction (alone, and followed by the SELECT a reply needs). Also a login with an unknown
// operator next to one with a wrong password. And getDados and confirmar per row, each by turns
// with its baseline on a month of its own, at 1,000 and 10,000 rows and, with BENCH_100000_ROWS=1
// in the environment (`./run bench --100000-rows`), at 100,000: a cost per row that grows with the
// month shows there. The same calls on PostgreSQL are in ServerOnPostgres.cpp.

#include "appserver/AllocatorArenas.h"
#include "appserver/AprovCardMatrModule.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Schema.h"
#include "appserver/SessionStore.h"
#include "appserver/Stamps.h"
#include "bench/GridRows.h"
#include "bench/MonthCalls.h"
#include "bench/Ratios.h"
#include "bench/ServerOnPostgres.h"
#include "contracts/AprovCardMatrContract.h"
#include "menu_rows.pb.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/RpcServer.h"
#include "platform/rpc/WireError.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char *const monthQuery =
    "SELECT C.DTLIMAPROVMATR, F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTAPROCARDFILI, "
    "C.CDOPERAPROCARDMATR, C.NMOPERADOR, C.DTAPROCARDMATR, C.DSOBSAPROCARDMATR, C.DTMESCARD, F.IDRESTRAPROVCARD "
    "FROM CARDAPIO C JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
    "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
    "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ? WHERE C.DTMESCARD = ? "
    "ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI";

const char *const approveUpdate = "UPDATE CARDAPIO SET DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = ?, NMOPERADOR = ? "
                                  "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ? AND DTAPROCARDMATR IS NULL";

// A statement on the bare connection, prepared once.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return stmt_; }
    void bind(int i, const std::string &text) const
    {
        sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 value) const { sqlite3_bind_int64(stmt_, i, value); }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

struct World {
    QTemporaryDir dir;
    appserver::Database db{appserver::DatabaseConfig{dir.filePath("large.sqlite"), {}}};
    rpc::ModuleRegistry modules;
    appserver::AprovCardMatrModule approval{db};
    appserver::SessionStore sessions{db};
    rpc::RpcServer server{modules, sessions};
    int port = 0;
    QString token;
    QDateTime month = QDateTime(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));
    qint64 monthKey = appserver::storedMonth(month.date());
    sqlite3 *bare = nullptr;
    std::vector<std::pair<std::string, std::string>> keys; // every menu's branch and service

    explicit World(int branches = 2000)
    {
        appserver::migrateSchema(db);
        appserver::fillLargeMonth(db, branches, QDate::currentDate(), "MEDICAO", "senha-medicao");
        approval.registerIn(modules);
        server.log().setSink([](const QString &) {});
        // Failed logins are measured here, not throttled.
        sessions.throttle.limits.slowAfter = sessions.throttle.limits.operatorLockAfter =
            sessions.throttle.limits.peerLockAfter = std::numeric_limits<int>::max();
        port = server.start("127.0.0.1", 0, rpc::ServerSecurity::plainText());
        token =
            rpc::RpcClient("127.0.0.1", port, rpc::ClientSecurity::plainText()).login("MEDICAO", "senha-medicao").token;
        if (sqlite3_open_v2(dir.filePath("large.sqlite").toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open the bench database");
        sqlite3_busy_timeout(bare, 15000);
        Statement k(bare, "SELECT CDFILIAL, CDSERVFILI FROM CARDAPIO WHERE DTMESCARD = ?");
        k.bind(1, monthKey);
        while (sqlite3_step(k.get()) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(k.get(), 0)),
                              reinterpret_cast<const char *>(sqlite3_column_text(k.get(), 1)));
    }
    ~World() { sqlite3_close(bare); }

    void exec(const char *sql) const
    {
        if (sqlite3_exec(bare, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(bare));
    }

    void resetApprovals() const
    {
        exec("UPDATE CARDAPIO SET DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL");
        exec("DELETE FROM HISTAPROCARDMATR");
    }

    QVector<rpc::CallArgument> readArgs() const { return monthReadArgs(month); }
};

// The months of the run by their rows (5 per branch), each made on first use; emptied before
// main() returns, while Qt's SQL drivers are still there for the server threads' connections.
std::map<int, std::unique_ptr<World>> &worlds()
{
    static std::map<int, std::unique_ptr<World>> all;
    return all;
}

World &worldOf(int rows)
{
    std::unique_ptr<World> &w = worlds()[rows];
    if (!w)
        w = std::make_unique<World>(rows / 5);
    return *w;
}

// The large month of 10,000 menus.
World &world()
{
    return worldOf(10000);
}

std::string_view column(sqlite3_stmt *s, int i)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(s, i))) : std::string_view();
}

// Runs the month's SELECT, handing every row to `row`; returns the number of rows.
template <typename Row> int selectMonth(const World &w, const Statement &select, Row &&row)
{
    sqlite3_reset(select.get());
    select.bind(1, "MEDICAO");
    select.bind(2, w.monthKey);
    int rows = 0;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        row(select.get());
        ++rows;
    }
    return rows;
}

// The month query's stamp columns, read as the integers they are stored as.
bool isStamp(int column)
{
    return column == 0 || column == 5 || column == 8 || column == 10;
}

void readRow(sqlite3_stmt *s)
{
    for (int i = 0; i < 12; ++i)
        if (isStamp(i))
            benchmark::DoNotOptimize(sqlite3_column_int64(s, i));
        else
            benchmark::DoNotOptimize(column(s, i));
}

void BM_Baseline_SqliteSelect(benchmark::State &state)
{
    World &w = world();
    const Statement select(w.bare, monthQuery);
    for (auto _ : state)
        if (selectMonth(w, select, readRow) != 10000)
            state.SkipWithError("the large month is not there");
}
BENCHMARK(BM_Baseline_SqliteSelect)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Baseline_SelectAsProtobuf(benchmark::State &state)
{
    World &w = world();
    const Statement select(w.bare, monthQuery);
    for (auto _ : state) {
        bench::MenuRows rows;
        selectMonth(w, select, [&](sqlite3_stmt *s) {
            bench::MenuRow *r = rows.add_rows();
            r->set_deadline(sqlite3_column_int64(s, 0));
            r->set_branch(std::string(column(s, 1)));
            r->set_branch_name(std::string(column(s, 2)));
            r->set_service(std::string(column(s, 3)));
            r->set_service_name(std::string(column(s, 4)));
            r->set_branch_approval(sqlite3_column_int64(s, 5));
            r->set_approver_code(std::string(column(s, 6)));
            r->set_approver_name(std::string(column(s, 7)));
            r->set_approval(sqlite3_column_int64(s, 8));
            r->set_observation(std::string(column(s, 9)));
            r->set_month(sqlite3_column_int64(s, 10));
            r->set_restricted(std::string(column(s, 11)));
        });
        const std::string bytes = rows.SerializeAsString();
        bench::MenuRows parsed;
        parsed.ParseFromString(bytes);
        if (parsed.rows_size() != 10000)
            state.SkipWithError("the large month is not there");
    }
}
BENCHMARK(BM_Baseline_SelectAsProtobuf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void getDados(World &w, rpc::RpcClient &client)
{
    const QVariant reply = client.call(w.token, "QMV31500.rdmAprovCardMatr", "getDados", w.readArgs()).result;
    benchmark::DoNotOptimize(reply);
}

void BM_GetDadosOverLoopback(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    for (auto _ : state)
        getDados(w, client);
}
BENCHMARK(BM_GetDadosOverLoopback)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetDadosOverLoopback_ByTurns(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    const Statement select(w.bare, monthQuery);
    byTurns(
        state, "BM_Baseline_SqliteSelect", [] {}, [&] { getDados(w, client); },
        [&] { selectMonth(w, select, readRow); });
}
BENCHMARK(BM_GetDadosOverLoopback_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(31)->UseManualTime();

// What gRPC's message compression would cost over loopback, where a client does not offer it: the
// call by a client that offers it (its reply compressed by the server, decompressed by the
// client), by turns with the same call by one that does not.
void BM_GetDadosCompressedOverLoopback_ByTurns(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient plain("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    rpc::offerCompressionOnLoopback(true);
    rpc::RpcClient compressed("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    rpc::offerCompressionOnLoopback(false);
    byTurns(
        state, "BM_GetDadosOverLoopback", [] {}, [&] { getDados(w, compressed); }, [&] { getDados(w, plain); });
}
BENCHMARK(BM_GetDadosCompressedOverLoopback_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(31)->UseManualTime();

// Loading the month as the screen does, up to the grid's data set: the call over loopback, the
// reply decoded, both packets loaded into data sets of the screen's fields. The grid's first
// paint is measured apart, in bench_memory, which needs a display.
void BM_LoadMonthIntoDataSets(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    for (auto _ : state) {
        const QVariantList reply =
            client.call(w.token, "QMV31500.rdmAprovCardMatr", "getDados", w.readArgs()).result.toList();
        const QVariantList payload = reply.value(1).toList();
        ds::ClientDataSet observation, grid;
        observation.setFieldDefs(contracts::aprovCardMatr::observationFields());
        grid.setFieldDefs(contracts::aprovCardMatr::gridFields());
        observation.setData(payload.value(0).value<ds::DataPacket>());
        grid.setData(payload.value(1).value<ds::DataPacket>());
        if (grid.RecordCount() != 10000)
            state.SkipWithError("the large month is not there");
    }
}
BENCHMARK(BM_LoadMonthIntoDataSets)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The server's own share of getDados: the method's handler called in the process, its reply
// encoded as the server sends it.
void BM_GetDadosInProcess(benchmark::State &state)
{
    World &w = world();
    const rpc::MethodSpec *getDados = w.modules.find("QMV31500.rdmAprovCardMatr", "getDados");
    for (auto _ : state) {
        QVector<QVariant> args = argumentValues(w.readArgs());
        callInProcess(*getDados, args);
    }
}
BENCHMARK(BM_GetDadosInProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void approveEveryRow(const World &w, const Statement &update)
{
    const qint64 stamp = appserver::storedStamp(QDateTime::currentDateTime());
    w.exec("BEGIN IMMEDIATE");
    for (const auto &[branch, service] : w.keys) {
        sqlite3_reset(update.get());
        update.bind(1, stamp);
        update.bind(2, "MEDICAO");
        update.bind(3, "Operador de Medição");
        update.bind(4, branch);
        update.bind(5, service);
        update.bind(6, w.monthKey);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(w.bare));
    }
    w.exec("COMMIT");
}

void BM_Baseline_SqliteUpdate(benchmark::State &state)
{
    World &w = world();
    const Statement update(w.bare, approveUpdate);
    for (auto _ : state) {
        state.PauseTiming();
        w.resetApprovals();
        state.ResumeTiming();
        approveEveryRow(w, update);
    }
}
BENCHMARK(BM_Baseline_SqliteUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void updateThenSelect(const World &w, const Statement &update, const Statement &select)
{
    approveEveryRow(w, update);
    selectMonth(w, select, readRow);
}

void BM_Baseline_SqliteUpdateThenSelect(benchmark::State &state)
{
    World &w = world();
    const Statement update(w.bare, approveUpdate);
    const Statement select(w.bare, monthQuery);
    for (auto _ : state) {
        state.PauseTiming();
        w.resetApprovals();
        state.ResumeTiming();
        updateThenSelect(w, update, select);
    }
}
BENCHMARK(BM_Baseline_SqliteUpdateThenSelect)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void confirmar(benchmark::State &state, World &w, rpc::RpcClient &client, const QVector<rpc::CallArgument> &args)
{
    const QVariantList reply = client.call(w.token, "QMV31500.rdmAprovCardMatr", "confirmar", args).result.toList();
    if (!reply.value(0).toBool())
        state.SkipWithError(qPrintable(reply.value(1).toString()));
}

void BM_ConfirmarAllRows(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    const QVector<rpc::CallArgument> args = confirmAllArgs(client, w.token, w.month);
    for (auto _ : state) {
        state.PauseTiming();
        w.resetApprovals();
        state.ResumeTiming();
        confirmar(state, w, client, args);
    }
}
BENCHMARK(BM_ConfirmarAllRows)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConfirmarAllRows_ByTurns(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    const QVector<rpc::CallArgument> args = confirmAllArgs(client, w.token, w.month);
    const Statement update(w.bare, approveUpdate);
    const Statement select(w.bare, monthQuery);
    byTurns(
        state, "BM_Baseline_SqliteUpdateThenSelect", [&] { w.resetApprovals(); },
        [&] { confirmar(state, w, client, args); }, [&] { updateThenSelect(w, update, select); });
}
BENCHMARK(BM_ConfirmarAllRows_ByTurns)->Unit(benchmark::kMillisecond)->Iterations(41)->UseManualTime();

// The server's own share of confirmar: the handler called in the process with the decoded
// arguments, its reply encoded.
void BM_ConfirmarInProcess(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    const QVector<QVariant> args = argumentValues(confirmAllArgs(client, w.token, w.month));
    const rpc::MethodSpec *confirmar = w.modules.find("QMV31500.rdmAprovCardMatr", "confirmar");
    for (auto _ : state) {
        state.PauseTiming();
        w.resetApprovals();
        QVector<QVariant> call = args;
        state.ResumeTiming();
        callInProcess(*confirmar, call);
    }
}
BENCHMARK(BM_ConfirmarInProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The cost per row of getDados and of confirmar of every row, by turns with the same baselines
// as above, on a month of `rows` menus.
void getDadosPerRow(benchmark::State &state, int rows)
{
    World &w = worldOf(rows);
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    const Statement select(w.bare, monthQuery);
    if (selectMonth(w, select, [](sqlite3_stmt *) {}) != rows)
        state.SkipWithError("the month is not there");
    byTurns(
        state, "BM_Baseline_SqliteSelect", [] {}, [&] { getDados(w, client); },
        [&] { selectMonth(w, select, readRow); });
    state.counters["per_row"] =
        benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void confirmarPerRow(benchmark::State &state, int rows)
{
    World &w = worldOf(rows);
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    const QVector<rpc::CallArgument> args = confirmAllArgs(client, w.token, w.month);
    const Statement update(w.bare, approveUpdate);
    const Statement select(w.bare, monthQuery);
    byTurns(
        state, "BM_Baseline_SqliteUpdateThenSelect", [&] { w.resetApprovals(); },
        [&] { confirmar(state, w, client, args); }, [&] { updateThenSelect(w, update, select); });
    state.counters["per_row"] =
        benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerPerRow()
{
    std::vector<int> sizes{1000, 10000};
    if (const char *large = std::getenv("BENCH_100000_ROWS"); large && std::string(large) == "1")
        sizes.push_back(100000);
    for (const int rows : sizes) {
        // Fewer turns for the larger months, which take longer each.
        const int turns = rows >= 100000 ? 11 : 31;
        benchmark::RegisterBenchmark(("BM_GetDadosPerRow_" + std::to_string(rows)).c_str(), getDadosPerRow, rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(turns)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_ConfirmarPerRow_" + std::to_string(rows)).c_str(), confirmarPerRow, rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(turns)
            ->UseManualTime();
    }
}

// A login with a wrong password next to one with an unknown operator code: the unknown code is
// checked against a dummy hash so that both cost the same (the ratio should stay near 1), and
// the time of the answer does not tell which codes exist.
void loginFails(benchmark::State &state, const char *operatorCode)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    for (auto _ : state)
        try {
            client.login(operatorCode, "senha-errada");
            state.SkipWithError("a wrong password logged in");
        } catch (const rpc::WireError &) {
        }
}
void BM_Baseline_LoginWrongPassword(benchmark::State &state)
{
    loginFails(state, "MEDICAO");
}
BENCHMARK(BM_Baseline_LoginWrongPassword)->Unit(benchmark::kMillisecond);
void BM_LoginUnknownOperator(benchmark::State &state)
{
    loginFails(state, "NINGUEM");
}
BENCHMARK(BM_LoginUnknownOperator)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    appserver::shareAllocatorArenas(); // the servers below run in this process, as the server's own does
    ds::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    registerPerRow();
    const int status = runWithRatios(argc, argv,
                                     {{"BM_GetDadosOverLoopback", "BM_Baseline_SqliteSelect"},
                                      {"BM_LoadMonthIntoDataSets", "BM_Baseline_SelectAsProtobuf"},
                                      {"BM_GetDadosOverLoopback", "BM_Baseline_SelectAsProtobuf"},
                                      {"BM_GetDadosInProcess", "BM_Baseline_SqliteSelect"},
                                      {"BM_ConfirmarAllRows", "BM_Baseline_SqliteUpdate"},
                                      {"BM_ConfirmarAllRows", "BM_Baseline_SqliteUpdateThenSelect"},
                                      {"BM_ConfirmarInProcess", "BM_Baseline_SqliteUpdateThenSelect"},
                                      {"BM_LoginUnknownOperator", "BM_Baseline_LoginWrongPassword"}});
    worlds().clear();
    endPostgresWorld();
    return status;
}
