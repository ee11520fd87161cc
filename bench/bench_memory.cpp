// The client's memory as the user's process spends it on the 10,000-row month, as a multiple of
// the grid packet's size on the wire: the real RpcClient calls getDados of the real application
// server (a process of its own, on a database of the large month, over loopback), the reply is
// decoded, the grid packet loaded into the approval grid's data set and painted by the grid
// offscreen, as the screen does.
//
// Two measures, both taken after a warm-up that made the same call for an empty month and loaded
// and painted a small one (so the channel, Qt's plugins, fonts and caches are not counted):
// - heap: every block the allocator hands out, counted as it goes (HeapCounter): "peak" is the
//   highest figure from the call to the grid painted, "kept" the figure once painted, both over
//   the figure before the call;
// - peak RSS: the kernel's VmHWM from /proc/self/status (reset through /proc/self/clear_refs
//   just before the call) over VmRSS before the call.

#include "approval/ApprovalFields.h"
#include "bench/GridRows.h"
#include "bench/HeapCounter.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <string>

namespace {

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

// The application server on a fresh database of `branches` x 5 menus this month, over loopback in
// plain text; stopped with the object.
class Server {
public:
    explicit Server(int branches)
    {
        const QString database = dir_.filePath("large.sqlite"), passwords = dir_.filePath("pw.ini");
        std::ofstream(passwords.toStdString()) << "[passwords]\nMEDICAO=senha-medicao\n";
        QProcess fill;
        fill.setStandardOutputFile(QProcess::nullDevice());
        fill.start(APPSERVER_EXE, {"--database", database, "--init-large-month", QString::number(branches),
                                   "--demo-passwords", passwords});
        if (!fill.waitForFinished(120000) || fill.exitCode() != 0)
            throw std::runtime_error("the large month could not be written");
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(APPSERVER_EXE, {"--database", database, "--listen", "127.0.0.1:0", "--insecure"});
        static const QRegularExpression ready("escutando em 127\\.0\\.0\\.1:(\\d+) ");
        while (port_ == 0 && (process_.canReadLine() || process_.waitForReadyRead(60000)))
            while (port_ == 0 && process_.canReadLine())
                if (const QRegularExpressionMatch m = ready.match(QString::fromUtf8(process_.readLine())); m.hasMatch())
                    port_ = m.captured(1).toInt();
        if (port_ == 0)
            throw std::runtime_error("the application server did not start");
    }
    ~Server()
    {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    int port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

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

    // Loads the month's grid as the screen does: the call, its reply decoded, the grid packet into
    // the data set (the reply gone once loaded), the grid painted.
    void load(rpc::RpcClient &client, const QString &token, const QDate &month)
    {
        {
            const QVariantList reply = client
                                           .call(token, "QMV31500.rdmAprovCardMatr", "getDados",
                                                 {{rpc::wire::ARG_TEXT, ""},
                                                  {rpc::wire::ARG_TEXT_IN_OUT, "T"},
                                                  {rpc::wire::ARG_TEXT_IN_OUT, "T"},
                                                  {rpc::wire::ARG_DATE, QDateTime(month, QTime(0, 0))},
                                                  {rpc::wire::ARG_TEXT, "MEDICAO"}})
                                           .result.toList();
            if (!reply.value(0).toBool())
                throw std::runtime_error(qPrintable(reply.value(1).toString()));
            set.setData(reply.value(1).toList().value(1).value<ds::DataPacket>());
        }
        grid.repaint();
        QApplication::processEvents();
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
    const QDate today = QDate::currentDate(), month(today.year(), today.month(), 1);
    Server server(2000);
    rpc::RpcClient client("127.0.0.1", server.port(), rpc::ClientSecurity::plainText());
    const QString token = client.login("MEDICAO", "senha-medicao").token;
    Screen screen;
    screen.load(client, token, month.addMonths(1)); // an empty month: the warm-up
    screen.set.setData(approvalGridPacket(20));
    screen.grid.repaint();
    QApplication::processEvents();
    malloc_trim(0);

    const size_t heapBefore = heap::inUse();
    const size_t rssBefore = statusBytes("VmRSS:");
    heap::resetPeak();
    const bool peakReset = resetPeakRss();
    screen.load(client, token, month);
    const size_t heapPeak = heap::peak() - heapBefore;
    const size_t heapKept = heap::inUse() - heapBefore;
    const size_t rssPeak = statusBytes("VmHWM:") - rssBefore;

    const size_t packet = rpc::encodePacket(screen.set.Data()).size();
    const double wire = double(packet);
    std::printf("month of %d rows: a grid packet of %zu bytes, through RpcClient from the server\n",
                screen.set.RecordCount(), packet);
    std::printf("heap kept once shown (allocator):      %10zu bytes %7.2fx the packet\n", heapKept,
                double(heapKept) / wire);
    std::printf("heap peak during the call (allocator): %10zu bytes %7.2fx the packet\n", heapPeak,
                double(heapPeak) / wire);
    if (peakReset)
        std::printf("peak RSS over RSS before (VmHWM):      %10zu bytes %7.2fx the packet\n", rssPeak,
                    double(rssPeak) / wire);
    else
        std::printf("peak RSS not measured: /proc/self/clear_refs is not writable here\n");
    return 0;
}
