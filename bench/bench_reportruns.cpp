// The shell's memory over a session of report runs: ten runs of the approval report over the large
// month's 10,000 rows through the report runner, against the real application server in-process,
// each one fetching the rows, showing the first page of the preview and saving the PDF. The
// resident memory (VmRSS) is sampled after each run; what one run leaves behind must come back,
// so the tenth run must end within 10% of where the first ended. The server's share is counted
// too: it runs in this process, its answers built in the same allocator.

#include "appserver/AllocatorArenas.h"
#include "appserver/DemoData.h"
#include "host/TMessages.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/RpcClient.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportPreview.h"
#include "reporting/ReportRunner.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedReportUi.h"
#include "tests/support/ServerFixture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int runs = 10;
constexpr int branches = 2000; // x 5 services
constexpr double allowedGrowth = 0.10;

// Resident memory in KiB (Linux).
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

host::ReportRequest largeMonthRequest(host::ReportAction action, const QDate &month, host::TMessages &messages)
{
    return host::ReportRequest{
        QStringLiteral("QMV31510"), action, &messages, nullptr, [month](host::ReportParams &p, bool &) {
            for (const char *n : {"L_FILIAL1", "L_FILIAL2", "L_SERVICO1", "L_SERVICO2", "P_CARDAPROV"})
                p.ParamByName(n).setAsString(QStringLiteral("T"));
            p.ParamByName("P_CDGRUPO").setAsString(QString());
            p.ParamByName("P_DTMESAPROVINI").setAsDate(QDateTime(month, QTime(0, 0)));
            p.ParamByName("P_DTMESAPROVFIN").setAsDate(QDateTime(month, QTime(0, 0)));
        }};
}

} // namespace

int main(int argc, char **argv)
{
    appserver::shareAllocatorArenas(); // the servers below run in this process, as the server's own does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ds::cacheLocalTimeZone(); // as the shell does
    QApplication app(argc, argv);
    const QDate month = QDate::currentDate();
    ServerFixture server;
    appserver::fillLargeMonth(server.db(), branches, month, "MEDICAO", "senha");
    ScriptedHost host;
    host.op = "MEDICAO";
    host.serverPort = server.port();
    host.token =
        rpc::RpcClient("127.0.0.1", server.port(), rpc::ClientSecurity::plainText()).login("MEDICAO", "senha").token;
    host::TMessages messages;
    QTemporaryDir out;
    ScriptedReportUi ui;
    ui.title = QString();
    ui.saveFile = out.filePath(QStringLiteral("relatorio.pdf"));
    int pages = 0;
    ui.onPreview = [&](const ReportDocument &document, const std::function<void()> &) {
        ReportPreview preview(
            document, [] {}, nullptr);
        preview.show();
        pages = document.pageCount();
    };
    ReportRunner runner(QStringLiteral(REPORTS_DIR), ui);

    std::printf("%d runs of the approval report over %d rows (preview, then the PDF)\n", runs, branches * 5);
    long first = 0, last = 0;
    for (int run = 1; run <= runs; ++run) {
        runner.run(largeMonthRequest(host::ReportAction::Preview, month, messages));
        runner.run(largeMonthRequest(host::ReportAction::SaveAs, month, messages));
        QApplication::processEvents();
        last = residentKiB();
        if (run == 1)
            first = last;
        const struct mallinfo2 heap = mallinfo2();
        std::printf("run %2d: %d pages, resident %7.1f MiB, heap in use %7.1f MiB (of %7.1f MiB held)\n", run, pages,
                    last / 1024.0, (heap.uordblks + heap.hblkhd) / 1048576.0, (heap.arena + heap.hblkhd) / 1048576.0);
        for (QStringList *record : {&ui.prompts, &ui.questions, &ui.notices, &ui.progressTexts})
            record->clear();
        ui.progressSteps.clear();
        ui.progressUnits.clear();
        host.waits.clear();
    }
    const double growth = double(last - first) / double(first);
    std::printf("after run %d: %+.1f%% of the resident memory after the first (target: within %.0f%%): %s\n", runs,
                growth * 100, allowedGrowth * 100, std::abs(growth) <= allowedGrowth ? "met" : "NOT MET");
    return 0;
}
