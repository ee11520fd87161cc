// Data-set figures for a 10,000-row approval month, each next to a plain baseline measured in
// the same run: copying a vector of the same rows of QVariants.

#include "approval/ApprovalFields.h"
#include "bench/GridRows.h"
#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FilteredCopy.h"
#include "platform/dataset/LocalTime.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <vector>

namespace gridField = contracts::aprovCardMatr::gridField;

namespace {

// Built on the first call and kept for the rest of the process, so the benchmarks share the same
// rows; a benchmark that calls it before its loop keeps the building out of its timing.
const ds::DataPacket &packet()
{
    static const ds::DataPacket p = approvalGridPacket();
    return p;
}

// Fields and the calc handler go in before the data, so the rows arrive in a set that is already
// configured.
void loaded(ds::ClientDataSet &set)
{
    set.setFieldDefs(approval::aprovCardMatrFields());
    set.OnCalcFields = approvalCalcTexts;
    set.setData(packet());
}

void BM_Baseline_CopyRowVector(benchmark::State &state)
{
    std::vector<std::vector<QVariant>> rows;
    for (int r = 0; r < packet().rowCount(); ++r) {
        const QVector<QVariant> values = packet().row(r).current;
        // QVector shares its storage on copy, so timing that would measure little more than a
        // reference count; std::vector makes the timed copy visit each QVariant.
        rows.emplace_back(values.begin(), values.end());
    }
    for (auto _ : state) {
        std::vector<std::vector<QVariant>> copy = rows;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Baseline_CopyRowVector)->Unit(benchmark::kMicrosecond);

void BM_TakePacket(benchmark::State &state)
{
    ds::ClientDataSet set;
    loaded(set);
    for (auto _ : state)
        benchmark::DoNotOptimize(set.Data());
}
BENCHMARK(BM_TakePacket)->Unit(benchmark::kMicrosecond);

void BM_LoadPacket(benchmark::State &state)
{
    ds::ClientDataSet set;
    loaded(set);
    // The set already holds these rows from the setup, so each pass times a replacement, not a
    // first load.
    for (auto _ : state)
        set.setData(packet());
}
BENCHMARK(BM_LoadPacket)->Unit(benchmark::kMicrosecond);

void BM_FilteredCopy(benchmark::State &state)
{
    ds::ClientDataSet set;
    loaded(set);
    for (auto _ : state)
        benchmark::DoNotOptimize(ds::anyRowMatches(set, QStringLiteral("IDMARCADO = 'S'AND IDRESTRAPROVCARD = 'S'")));
}
BENCHMARK(BM_FilteredCopy)->Unit(benchmark::kMicrosecond);

void BM_MarkAllWithControlsDisabled(benchmark::State &state)
{
    ds::ClientDataSet set;
    loaded(set);
    ui::DataSource source;
    source.setDataSet(&set);
    ui::DBGrid grid;
    grid.setColumnsText("IDMARCADO||17\nCDFILIAL||36\nDTAPROVMATRIZ||146");
    grid.setDataSource(&source);
    // Flipped after each pass (S, N, S...), so a pass writes a value other than the one the
    // previous pass left.
    QString mark = QStringLiteral("S");
    for (auto _ : state) {
        // The loop below leaves the cursor past the last row; the bookmark brings it back to where
        // it was.
        const ds::Bookmark b = set.GetBookmark();
        // Keeps the attached grid from following each of the 10,000 moves and posts.
        set.DisableControls();
        for (set.First(); !set.Eof(); set.Next()) {
            set.Edit();
            set.FieldByName(gridField::Marked).setAsString(mark);
            set.Post();
        }
        if (set.BookmarkValid(b))
            set.GotoBookmark(b);
        // Comes after the cursor is restored, so the grid resumes at the original row.
        set.EnableControls();
        mark = mark == "S" ? QStringLiteral("N") : QStringLiteral("S");
    }
    // Unlinks the set while set, source and grid are all still alive; they are then destroyed in
    // reverse order of declaration.
    source.setDataSet(nullptr);
}
BENCHMARK(BM_MarkAllWithControlsDisabled)->Unit(benchmark::kMicrosecond);

void BM_ShowInGrid(benchmark::State &state)
{
    ds::ClientDataSet set;
    set.setFieldDefs(approval::aprovCardMatrFields());
    set.OnCalcFields = approvalCalcTexts;
    ui::DataSource source;
    source.setDataSet(&set);
    ui::DBGrid grid;
    grid.resize(655, 130);
    grid.setColumnsText(approvalGridColumns);
    grid.setDataSource(&source);
    grid.show();
    for (auto _ : state) {
        set.setData(packet()); // rows replaced: the model resets
        // Grabbing renders the widget at once, so painting counts in this iteration without an
        // event loop.
        benchmark::DoNotOptimize(grid.grab());
    }
    source.setDataSet(nullptr);
}
BENCHMARK(BM_ShowInGrid)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ds::cacheLocalTimeZone();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
