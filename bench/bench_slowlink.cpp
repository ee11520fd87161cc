// The approval screen at the end of a slow link: a branch office's line between the client and
// the application server (SlowLink on loopback: 40 ms each way, 10 Mbit/s each way), over TLS,
// from the shell's first call (the login) to the grid loaded with the 10,000-row month, as the
// operator opens the screen, picks the month in its lookup and leaves the filter panel.
//
// Its floor is what the link cannot save: its round trips (one per call the screen and the shell
// make, two per connection opened: TCP's and TLS 1.3's) × 80 ms, plus the bytes both ways ÷ the
// bandwidth. Printed: the time ÷ its floor, and the bytes from the server ÷ the same rows as a
// gzip-compressed CSV. Measured three ways, each three times by turns: with gRPC's message
// compression not offered (the baseline); offered, as a client on another machine offers it; and
// offered with the connection opened ahead, as the shell's login dialog opens it while the
// operator types (nothing before the login is timed or counted: its floor has no connection).
// The run of the median time is printed, with its timeline and what its time above the floor
// went to.

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "appserver/AllocatorArenas.h"
#include "appserver/DemoData.h"
#include "bench/GridRows.h"
#include "bench/LinkTimeline.h"
#include "host/TBtnPesquisa.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/SlowLink.h"
#include "tests/support/TestCertificates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <zlib.h>

namespace {

constexpr double BitsPerSecond = 10e6;
constexpr double RoundTripSeconds = 0.080;
constexpr int Turns = 3;

size_t gzipSize(const std::string &text)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("no gzip");
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    const size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

// The calls the server logged, each with when it began and ended.
struct ServerLog {
    std::mutex mutex;
    std::vector<LinkTimeline::ServerCall> calls;

    ServerLog &operator=(const ServerLog &) = delete;
};

struct Figures {
    int calls = 0, connections = 0, rows = 0;
    uint64_t up = 0, down = 0;
    double seconds = 0;
    double serverSeconds = 0; // of the calls' own work on the server (the login's password hash, the reads)
    std::string csv;
    LinkTimeline timeline;

    int roundTrips() const { return calls + 2 * connections; }
    double floor() const { return roundTrips() * RoundTripSeconds + double(up + down) * 8 / BitsPerSecond; }
};

// How the login finds its connection: opened by the login itself, or ahead of it, while the
// shell's login dialog was shown and the operator typed his password.
enum class Connection { ByTheLogin, Ahead };

// An operator typing his code and password: longer than the connection's opening takes.
constexpr auto Typing = std::chrono::seconds(1);

// Logs in, opens the approval screen, picks the month and loads it, all through a link of its own.
// What happened before the login (a connection opened ahead) is neither timed nor counted.
Figures loadThroughSlowLink(int tlsPort, const TestCertificates &certificates, ServerLog &log, Connection connection)
{
    SlowLink link(tlsPort, std::chrono::milliseconds(40), BitsPerSecond);
    ScriptedHost host;
    host.serverPort = link.port();
    host.trust = {certificates.trusted.certificate, false};
    host.op = "MEDICAO";
    Figures f;
    {
        const std::lock_guard lock(log.mutex);
        log.calls.clear();
    }
    rpc::RpcClient login(rpc::ServerAddress{"127.0.0.1", link.port()}, nullptr, certificates.trusted.client());
    if (connection == Connection::Ahead) {
        login.connectAhead();
        std::this_thread::sleep_for(Typing);
    }
    const int connectionsBefore = link.connections();
    const uint64_t upBefore = link.bytesUp(), downBefore = link.bytesDown();
    QElapsedTimer timer;
    const LinkTimeline::Clock::time_point start = LinkTimeline::Clock::now();
    timer.start();
    host.token = login.login("MEDICAO", "senha-medicao").token;
    approval::criaLibCardFilial();
    TfrmAprovCardMat *frm = frmAprovCardMat;
    frm->activateWindow();
    QApplication::processEvents();
    host.lookupRow = 0;
    frm->btpMes->click();
    frm->medCdGrupo->setFocus();
    frm->dbgDados->setFocus(); // leaving the filter panel loads the month
    f.seconds = timer.nsecsElapsed() / 1e9;
    const LinkTimeline::Clock::time_point finished = LinkTimeline::Clock::now();
    {
        const std::lock_guard lock(log.mutex);
        f.calls = int(log.calls.size());
        f.timeline = LinkTimeline::of(start, link.passages(), log.calls, finished);
    }
    f.serverSeconds = f.timeline.serverWork / 1000;
    f.connections = link.connections() - connectionsBefore;
    f.up = link.bytesUp() - upBefore;
    f.down = link.bytesDown() - downBefore;
    f.rows = frm->cdsAprovCardMatr.RecordCount();
    f.csv = asCsv(frm->cdsAprovCardMatr.Data());
    if (!host.errors.isEmpty())
        throw std::runtime_error(qPrintable(host.errors.join(" / ")));
    host.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return f;
}

void print(const char *what, const Figures &f)
{
    const size_t gzipCsv = gzipSize(f.csv);
    std::printf("%s: %d rows, %d calls, %d connections, %d round trips; %llu bytes up, %llu bytes down\n", what, f.rows,
                f.calls, f.connections, f.roundTrips(), (unsigned long long)f.up, (unsigned long long)f.down);
    std::printf("  time %.3f s, floor %.3f s: %.2fx the floor; %.2fx without the server's own %.3f s\n", f.seconds,
                f.floor(), f.seconds / f.floor(), (f.seconds - f.serverSeconds) / f.floor(), f.serverSeconds);
    std::printf("  bytes down %.2fx the rows as gzip CSV (%zu bytes), bytes both ways %.2fx\n",
                double(f.down) / double(gzipCsv), gzipCsv, double(f.up + f.down) / double(gzipCsv));
    f.timeline.print();
    // What the floor leaves out. The connection's opening takes a round trip more than TCP's and
    // TLS's: gRPC's client sends its first call only once the server's HTTP/2 settings arrived.
    const double opening = f.connections > 0 ? f.timeline.connected - 2 * f.connections * RoundTripSeconds * 1000 : 0;
    const double above = (f.seconds - f.floor()) * 1000;
    std::printf("    above the floor %.1f ms: the server's work %.1f, the client's %.1f, the connection's opening "
                "beyond its round trips %.1f, the link late %.1f, the rest %.1f\n",
                above, f.timeline.serverWork, f.timeline.clientWork, opening, f.timeline.late,
                above - f.timeline.serverWork - f.timeline.clientWork - opening - f.timeline.late);
}

const Figures &median(std::vector<Figures> &runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figures &a, const Figures &b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    appserver::shareAllocatorArenas(); // the servers below run in this process, as the server's own does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ds::cacheLocalTimeZone();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TestCertificates certificates;
    if (!certificates.why.isEmpty()) {
        std::fprintf(stderr, "no certificates: %s\n", qPrintable(certificates.why));
        return 1;
    }
    ServerFixture server;
    appserver::fillLargeMonth(server.db(), 2000, QDate::currentDate(), "MEDICAO", "senha-medicao");
    const int tlsPort = server.startAnotherInstance(certificates.trusted.server());
    ServerLog log;
    // Each call's line in the server's log, written as it ends, with the time it took.
    server.instance(1).log().setSink([&](const QString &line) {
        static const QRegularExpression call(" metodo=(\\S+) duracao=([0-9.]+)ms ");
        if (const QRegularExpressionMatch m = call.match(line); m.hasMatch()) {
            const LinkTimeline::Clock::time_point end = LinkTimeline::Clock::now();
            const auto took = std::chrono::duration_cast<LinkTimeline::Clock::duration>(
                std::chrono::duration<double, std::milli>(m.captured(2).toDouble()));
            const std::lock_guard lock(log.mutex);
            log.calls.push_back({m.captured(1), end - took, end});
        }
    });

    std::vector<Figures> plainRuns, compressedRuns, aheadRuns;
    for (int turn = 0; turn < Turns; ++turn) {
        rpc::offerCompressionOnLoopback(false);
        plainRuns.push_back(loadThroughSlowLink(tlsPort, certificates, log, Connection::ByTheLogin));
        rpc::offerCompressionOnLoopback(true); // the link stands for another machine's
        compressedRuns.push_back(loadThroughSlowLink(tlsPort, certificates, log, Connection::ByTheLogin));
        aheadRuns.push_back(loadThroughSlowLink(tlsPort, certificates, log, Connection::Ahead));
    }
    const Figures &plain = median(plainRuns), &compressed = median(compressedRuns), &ahead = median(aheadRuns);
    print("uncompressed (baseline)", plain);
    print("compression offered", compressed);
    print("compression offered, the connection opened while the login dialog was shown", ahead);
    std::printf("compressed time / uncompressed time: %.2fx\n", compressed.seconds / plain.seconds);
    return 0;
}
