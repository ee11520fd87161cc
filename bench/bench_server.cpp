// The server with the large month (2,000 branches x 5 services = 10,000 menus) on SQLite, over
// loopback: getDados next to the bare SQL query that produces the same rows, and confirmar of
// every row end to end (packet encode, call over loopback, server checks and writes, reply
// decode) next to one prepared SQL update run for the same rows in one transaction; a login with
// an unknown operator next to one with a wrong password.

#include "AprovCardMatrModule.h"
#include "ClientDataSet.h"
#include "CustProdModule.h"
#include "Database.h"
#include "DemoData.h"
#include "LocalTime.h"
#include "Ratios.h"
#include "RpcClient.h"
#include "RpcServer.h"
#include "Schema.h"
#include "SessionStore.h"
#include "WireError.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <limits>

namespace {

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

    World()
    {
        appserver::migrateSchema(db);
        appserver::fillLargeMonth(db, 2000, QDate::currentDate(), "MEDICAO", "senha-medicao");
        approval.registerIn(modules);
        server.log().setSink([](const QString &) {});
        // Failed logins are measured here, not throttled.
        sessions.throttle.limits.slowAfter = sessions.throttle.limits.operatorLockAfter =
            sessions.throttle.limits.peerLockAfter = std::numeric_limits<int>::max();
        port = server.start("127.0.0.1", 0, rpc::ServerSecurity::plainText());
        token =
            rpc::RpcClient("127.0.0.1", port, rpc::ClientSecurity::plainText()).login("MEDICAO", "senha-medicao").token;
    }

    QVector<rpc::CallArgument> readArgs() const
    {
        return {{rpc::wire::ARG_TEXT, ""},
                {rpc::wire::ARG_TEXT_IN_OUT, "T"},
                {rpc::wire::ARG_TEXT_IN_OUT, "T"},
                {rpc::wire::ARG_DATE, month},
                {rpc::wire::ARG_TEXT, "MEDICAO"}};
    }
};

World &world()
{
    static World w;
    return w;
}

const char *bareQuery =
    "SELECT C.DTLIMAPROVMATR, F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTAPROCARDFILI, "
    "C.CDOPERAPROCARDMATR, "
    "C.NMOPERADOR, C.DTAPROCARDMATR, C.DSOBSAPROCARDMATR, C.DTMESCARD, F.IDRESTRAPROVCARD FROM CARDAPIO C "
    "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = "
    "C.CDSERVFILI "
    "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = :op WHERE C.DTMESCARD = :mes "
    "ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI";

void BM_Baseline_BareQuery(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QSqlQuery q = w.db.exec(bareQuery, {{"op", "MEDICAO"}, {"mes", w.month.date().toString(Qt::ISODate)}});
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < 12; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        if (rows != 10000)
            state.SkipWithError("the large month is not there");
    }
}
BENCHMARK(BM_Baseline_BareQuery)->Unit(benchmark::kMillisecond);

void BM_GetDadosOverLoopback(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    for (auto _ : state) {
        const QVariant reply = client.call(w.token, "QMV31500.rdmAprovCardMatr", "getDados", w.readArgs()).result;
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_GetDadosOverLoopback)->Unit(benchmark::kMillisecond);

void resetApprovals(World &w)
{
    w.db.exec("UPDATE CARDAPIO SET DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL");
    w.db.exec("DELETE FROM HISTAPROCARDMATR");
}

void BM_Baseline_BareUpdate(benchmark::State &state)
{
    World &w = world();
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    QSqlQuery keys = w.db.exec("SELECT CDFILIAL, CDSERVFILI FROM CARDAPIO");
    QVector<QPair<QString, QString>> rows;
    while (keys.next())
        rows.push_back({keys.value(0).toString(), keys.value(1).toString()});
    keys.finish();
    for (auto _ : state) {
        state.PauseTiming();
        resetApprovals(w);
        state.ResumeTiming();
        appserver::Transaction t(w.db);
        QSqlQuery update =
            w.db.prepare("UPDATE CARDAPIO SET DTAPROCARDMATR = :agora, CDOPERAPROCARDMATR = :op, NMOPERADOR = :nome "
                         "WHERE CDFILIAL = :f AND CDSERVFILI = :s AND DTMESCARD = :mes AND DTAPROCARDMATR IS NULL");
        for (const auto &[branch, service] : rows)
            appserver::Database::run(update, {{"agora", stamp},
                                              {"op", "MEDICAO"},
                                              {"nome", "Operador"},
                                              {"f", branch},
                                              {"s", service},
                                              {"mes", w.month.date().toString(Qt::ISODate)}});
        t.commit();
    }
}
BENCHMARK(BM_Baseline_BareUpdate)->Unit(benchmark::kMillisecond);

void BM_ConfirmarAllRows(benchmark::State &state)
{
    World &w = world();
    rpc::RpcClient client("127.0.0.1", w.port, rpc::ClientSecurity::plainText());
    ds::ClientDataSet grid;
    grid.setData(client.call(w.token, "QMV31500.rdmAprovCardMatr", "getDados", w.readArgs())
                     .result.toList()[1]
                     .toList()[1]
                     .value<ds::DataPacket>());
    for (grid.First(); !grid.Eof(); grid.Next()) {
        grid.Edit();
        grid.FieldByName("IDMARCADO").setAsString("S");
        grid.Post();
    }
    QVector<rpc::CallArgument> args = w.readArgs();
    args << rpc::CallArgument{rpc::wire::ARG_VARIANT, QVariant()}
         << rpc::CallArgument{rpc::wire::ARG_VARIANT, QVariant::fromValue(grid.Data())}
         << rpc::CallArgument{rpc::wire::ARG_TEXT, "01"} << rpc::CallArgument{rpc::wire::ARG_TEXT_IN_OUT, "N"};
    for (auto _ : state) {
        state.PauseTiming();
        resetApprovals(w);
        state.ResumeTiming();
        const QVariantList reply = client.call(w.token, "QMV31500.rdmAprovCardMatr", "confirmar", args).result.toList();
        if (!reply.value(0).toBool())
            state.SkipWithError(qPrintable(reply.value(1).toString()));
    }
}
BENCHMARK(BM_ConfirmarAllRows)->Unit(benchmark::kMillisecond);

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
    ds::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    return runWithRatios(
        argc, argv,
        {{"BM_GetDadosOverLoopback", "BM_Baseline_BareQuery"}, {"BM_ConfirmarAllRows", "BM_Baseline_BareUpdate"}});
}
