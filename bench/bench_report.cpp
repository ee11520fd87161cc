// The approval report of the large month (2,000 branches x 5 services = 10,000 menus) on SQLite:
// the PDF of its rows, next to the bare SQL query of the same rows in the same run. Time per row
// and the memory the PDF writing needs on top of the rows it was given, for 1,000 and 10,000
// rows: pages are laid out one at a time, so that memory must not grow with the page count.

#include "DemoData.h"
#include "ReportDefinition.h"
#include "ReportDocument.h"
#include "ReportModule.h"
#include "ReportOutput.h"
#include "ReportUi.h"
#include "Schema.h"
#include "SelectionList.h"
#include "Stamps.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct World {
    QTemporaryDir dir;
    appserver::Database db{appserver::DatabaseConfig{dir.filePath("large.sqlite"), {}}};
    appserver::ReportModule reports{db};
    ReportDefinition definition = loadReportDefinition(QStringLiteral(REPORTS_DIR "/QMV31510.report"));
    QDateTime month = QDateTime(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));

    World()
    {
        appserver::migrateSchema(db);
        appserver::fillLargeMonth(db, 2000, QDate::currentDate(), "MEDICAO", "senha-medicao");
    }

    // The parameters of the first `rows` / 5 branches, as the report screen builds them.
    QVariantList parameters(int rows) const
    {
        QStringList codes;
        for (int b = 1; b <= rows / 5; ++b)
            codes << QStringLiteral("%1").arg(b, 4, 10, QChar('0'));
        const QString branches = contracts::formatKeyList(codes);
        return {QVariantList{"P_CDGRUPO", ""},          QVariantList{"L_FILIAL1", branches},
                QVariantList{"L_SERVICO1", "T"},        QVariantList{"L_FILIAL2", branches},
                QVariantList{"L_SERVICO2", "T"},        QVariantList{"P_DTMESAPROVINI", month},
                QVariantList{"P_DTMESAPROVFIN", month}, QVariantList{"P_CARDAPROV", "T"}};
    }

    ds::DataPacket rows(int count) const
    {
        return reports.approvals(rpc::Session{"MEDICAO", "Operador de Medição"},
                                 appserver::ReportModule::Parameters("QMV31510", parameters(count)));
    }
};

World &world()
{
    static World w;
    return w;
}

class Unbounded : public ReportProgress {
public:
    bool step(int) override { return true; }
};

// Resident memory and its high-water mark since the last reset, in KiB (Linux).
long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_Baseline_BareQuery(benchmark::State &state)
{
    World &w = world();
    const QString sql = QStringLiteral(
        "SELECT F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTMESCARD, C.DTAPROCARDFILI, "
        "C.DTAPROCARDMATR, C.CDOPERAPROCARDMATR, C.NMOPERADOR FROM CARDAPIO C "
        "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
        "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
        "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = :op "
        "WHERE C.DTMESCARD >= :ini AND C.DTMESCARD <= :fin ORDER BY C.CDFILIAL, C.CDSERVFILI, C.DTMESCARD");
    const qint64 key = appserver::storedMonth(w.month.date());
    for (auto _ : state) {
        QSqlQuery q = w.db.exec(sql, {{"op", "MEDICAO"}, {"ini", key}, {"fin", key}});
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < 9; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        if (rows != 10000)
            state.SkipWithError("the large month is not there");
    }
    state.counters["us_per_row"] =
        benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Baseline_BareQuery)->Unit(benchmark::kMillisecond);

// The report module's query: the same rows as a packet, branch and service lists applied.
void BM_ReportRows(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.rows(10000));
    state.counters["us_per_row"] =
        benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReportRows)->Unit(benchmark::kMillisecond);

// Pagination and the PDF of `range(0)` rows; peak_extra_MiB is the resident memory the writing
// needed beyond what the process held before it.
void BM_ReportPdf(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    const ds::DataPacket rows = w.rows(count);
    const QString file = w.dir.filePath(QStringLiteral("report.pdf"));
    Unbounded progress;
    long extra = 0;
    int pages = 0;
    for (auto _ : state) {
        const long before = statusKiB("VmRSS:");
        resetPeak();
        const ReportDocument document(
            w.definition, rows, {w.definition.title, "MEDICAO", "Operador de Medição", QDateTime::currentDateTime()});
        writeReportPdf(document, file, progress);
        pages = document.pageCount();
        extra = std::max(extra, statusKiB("VmHWM:") - before);
    }
    state.counters["rows"] = count;
    state.counters["pages"] = pages;
    state.counters["us_per_row"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_extra_MiB"] = double(extra) / 1024;
    state.counters["pdf_KiB"] = double(QFile(file).size()) / 1024;
}
BENCHMARK(BM_ReportPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
