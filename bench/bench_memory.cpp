// The client's memory with the 10,000-row month loaded and shown, as a multiple of the packet's
// size on the wire. The packet's bytes are parsed, decoded (the parse tree freed), loaded into
// the approval grid's data set and painted by the grid offscreen, as the screen does.
//
// Two measures, both taken after a warm-up that loaded and painted a small month (so Qt's
// plugins, fonts and caches are not counted):
// - heap: glibc's mallinfo2() bytes in use (arena + mmapped blocks) over the figure before the
//   load, sampled after each step; "peak" is the largest sample, "kept" the one once shown;
// - peak RSS: the kernel's VmHWM from /proc/self/status (reset through /proc/self/clear_refs
//   before the load) over VmRSS before the load.

#include "ApprovalFields.h"
#include "ClientDataSet.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "GridRows.h"
#include "LocalTime.h"
#include "PacketCodec.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

std::string wireBytes(int rows)
{
    return rpc::encodePacket(approvalGridPacket(rows));
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A line of /proc/self/status such as "VmHWM:", in bytes.
size_t statusBytes(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stoul(line.substr(key.size())) * 1024;
    return 0;
}

bool resetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

class Screen {
public:
    Screen()
    {
        set.setFieldDefs(approval::aprovCardMatrFields());
        set.OnCalcFields = approvalCalcTexts;
        source.setDataSet(&set);
        grid.resize(655, 400);
        grid.setColumnsText(approvalGridColumns);
        grid.setDataSource(&source);
        grid.show();
    }
    ~Screen() { source.setDataSet(nullptr); }

    // Loads the packet from its bytes and paints the grid; `sample` is called after each step.
    template <typename Sample> void show(const std::string &bytes, Sample &&sample)
    {
        ds::DataPacket decoded = rpc::decodePacket(bytes);
        sample();
        set.setData(decoded);
        sample();
        decoded = ds::DataPacket();
        grid.repaint();
        QApplication::processEvents();
        sample();
    }

    ds::ClientDataSet set;
    ui::DataSource source;
    ui::DBGrid grid;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ds::cacheLocalTimeZone();
    QApplication app(argc, argv);
    const std::string small = wireBytes(20), large = wireBytes(10000);
    Screen screen;
    screen.show(small, [] {});
    malloc_trim(0);

    const size_t heapBefore = heapInUse();
    const size_t rssBefore = statusBytes("VmRSS:");
    const bool peakReset = resetPeakRss();
    size_t heapPeak = heapBefore;
    screen.show(large, [&] { heapPeak = std::max(heapPeak, heapInUse()); });
    const size_t heapKept = heapInUse() - heapBefore;
    const size_t rssPeak = statusBytes("VmHWM:") - rssBefore;

    const double wire = double(large.size());
    std::printf("month of %d rows: %zu bytes on the wire\n", screen.set.RecordCount(), large.size());
    std::printf("heap kept once shown (mallinfo2):  %10zu bytes %7.2fx the wire size\n", heapKept,
                double(heapKept) / wire);
    std::printf("heap peak while loading (mallinfo2): %8zu bytes %7.2fx the wire size\n", heapPeak - heapBefore,
                double(heapPeak - heapBefore) / wire);
    if (peakReset)
        std::printf("peak RSS over RSS before (VmHWM):  %10zu bytes %7.2fx the wire size\n", rssPeak,
                    double(rssPeak) / wire);
    else
        std::printf("peak RSS not measured: /proc/self/clear_refs is not writable here\n");
    return 0;
}
