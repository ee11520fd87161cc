// The approval screen's title click over a 10,000-row month: the time of one click next to two
// baselines on a data set with no control attached, in the same run: the same marking of every
// row at once (what the click costs beyond the data set's own work), and the plain loop of an edit
// and a post per row (what marking at once saves); the number of grid repaints a click causes
// (one, none per row); and the marking of every row with the status line's counts kept, next to
// the same without them.

#include "approval/Cli_qmv31500.h"
#include "approval/MenuTotals.h"
#include "approval/TfrmAprovCardMat.h"
#include "bench/GridRows.h"
#include "bench/Ratios.h"
#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/LocalTime.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <benchmark/benchmark.h>

namespace gridField = contracts::aprovCardMatr::gridField;

namespace {

void BM_Baseline_MarkEveryRowUnbound(benchmark::State &state)
{
    ds::ClientDataSet set;
    set.setData(approvalGridPacket());
    const int mark = set.FieldIndex(gridField::Marked);
    QString value = QStringLiteral("S");
    for (auto _ : state) {
        if (set.setOnEveryRow(mark, value) != set.RecordCount())
            state.SkipWithError("a row was not marked");
        value = value == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
    }
}
BENCHMARK(BM_Baseline_MarkEveryRowUnbound)->Unit(benchmark::kMicrosecond);

// The same marking with the status line's counts kept on the data set: the recount that follows
// the marking is what the counts cost a mark-all.
void BM_MarkEveryRowCounted(benchmark::State &state)
{
    ds::ClientDataSet set;
    set.setData(approvalGridPacket());
    ds::RowTotals totals(set, approval::menuTotalTests(set));
    const int mark = set.FieldIndex("IDMARCADO");
    QString value = QStringLiteral("S");
    for (auto _ : state) {
        if (set.setOnEveryRow(mark, value) != set.RecordCount() ||
            totals.count(approval::MarkedNow) != (value == QLatin1String("S") ? set.RecordCount() : 0))
            state.SkipWithError("a row was not marked or not counted");
        value = value == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
    }
}
BENCHMARK(BM_MarkEveryRowCounted)->Unit(benchmark::kMicrosecond);

void BM_Baseline_EditPostEveryRowUnbound(benchmark::State &state)
{
    ds::ClientDataSet set;
    set.setData(approvalGridPacket());
    ds::Field mark = set.FieldByName(gridField::Marked);
    QString value = QStringLiteral("S");
    for (auto _ : state) {
        for (set.First(); !set.Eof(); set.Next()) {
            set.Edit();
            mark.setAsString(value);
            set.Post();
        }
        value = value == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
    }
}
BENCHMARK(BM_Baseline_EditPostEveryRowUnbound)->Unit(benchmark::kMicrosecond);

void BM_TitleClickOnTheScreen(benchmark::State &state)
{
    ScriptedHost host;
    std::unique_ptr<ScriptedServer> server = ScriptedServer::forScreens();
    host.serverPort = server->port();
    server->startUp = [](const QString &method, QVector<QVariant> &args) {
        return method == "verificaAcessoOper" ? QVariant(true) : ScriptedServer::defaultStartUp(method, args);
    };
    approval::criaLibCardFilial();
    TfrmAprovCardMat *frm = frmAprovCardMat;
    ds::ClientDataSet &grid = frm->cdsAprovCardMatr;
    grid.setData(approvalGridPacket());
    // The click tests only the current row's deadline: put it ahead.
    grid.setRecNo(5000);
    grid.Edit();
    grid.FieldByName(gridField::Deadline).setAsDateTime(QDateTime(QDate::currentDate().addDays(30), QTime(0, 0)));
    grid.Post();
    grid.MergeChangeLog();
    // The marker column's title, clicked by an operator with access.
    const ui::GridColumn marker = frm->dbgDados->Columns()[0];
    int resets = 0, rowRepaints = 0, clicks = 0;
    QObject::connect(frm->dbgDados->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(frm->dbgDados->model(), &QAbstractItemModel::dataChanged, [&] { ++rowRepaints; });
    for (auto _ : state) {
        frm->dbgDados->OnTitleClick(marker);
        ++clicks;
    }
    state.counters["repaints_per_click"] = clicks ? double(resets) / clicks : 0;
    state.counters["row_repaints"] = rowRepaints;
    host.closeScreens(); // without the question a close with unsent marks asks
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TitleClickOnTheScreen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    ds::cacheLocalTimeZone();
    QApplication app(argc, argv);
    return runWithRatios(argc, argv,
                         {{"BM_MarkEveryRowCounted", "BM_Baseline_MarkEveryRowUnbound"},
                          {"BM_TitleClickOnTheScreen", "BM_Baseline_MarkEveryRowUnbound"},
                          {"BM_TitleClickOnTheScreen", "BM_Baseline_EditPostEveryRowUnbound"}});
}
