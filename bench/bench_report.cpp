// The approval report of the large month (2,000 branches x 5 services = 10,000 menus) on SQLite:
// the PDF of its rows, next to the bare SQL query of the same rows in the same run. Time per row
// and the memory the PDF writing needs on top of the rows it was given, for 1,000 and 10,000
// rows: pages are laid out one at a time, so that memory must not grow with the page count.
//
// The year's report: twelve such months (120,000 menus, half of them approved), its PDF timed by
// turns against a bare QPdfWriter at the same resolution that draws the same text, the lines of
// each page as a reader gets them from the report's own PDF, one draw call per line; the cost of a
// page of each and their ratio.

#include "appserver/BoundValues.h"
#include "appserver/DemoData.h"
#include "appserver/ReportModule.h"
#include "appserver/Schema.h"
#include "appserver/Stamps.h"
#include "bench/Ratios.h"
#include "contracts/SelectionList.h"
#include "platform/dataset/LocalTime.h"
#include "reporting/ReportDefinition.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportOutput.h"
#include "reporting/ReportUi.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct World {
    QTemporaryDir dir;
    appserver::Database db{appserver::DatabaseConfig{dir.filePath("large.sqlite"), {}}};
    appserver::ReportModule reports{db};
    ReportDefinition definition = loadReportDefinition(QStringLiteral(REPORTS_DIR "/QMV31510.report"));
    QDateTime month = QDateTime(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));

    QDateTime yearStart = month.addMonths(-11);

    World()
    {
        appserver::migrateSchema(db);
        appserver::fillLargeMonth(db, 2000, QDate::currentDate(), "MEDICAO", "senha-medicao");
        // The eleven months before, the same menus; every other menu of the year approved.
        for (int m = 1; m <= 11; ++m)
            appserver::runWith(db,
                               QStringLiteral("INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, "
                                              "DTLIMAPROVMATR, VLCUSTOREFEICAO) SELECT CDFILIAL, CDSERVFILI, ?, ?, ?, "
                                              "VLCUSTOREFEICAO FROM CARDAPIO WHERE DTMESCARD = ?"),
                               {appserver::storedMonth(month.date().addMonths(-m)),
                                appserver::storedStamp(month.date().addMonths(-m), QTime(9, 0)),
                                appserver::storedStamp(month.date().addMonths(-m).addDays(20), QTime(23, 59)),
                                appserver::storedMonth(month.date())});
        appserver::runWith(db,
                           QStringLiteral("UPDATE CARDAPIO SET DTAPROCARDMATR = DTAPROCARDFILI + 3600000, "
                                          "CDOPERAPROCARDMATR = 'MATRIZ', NMOPERADOR = 'Operador da Matriz' "
                                          "WHERE (CAST(CDFILIAL AS INTEGER) + CAST(CDSERVFILI AS INTEGER)) % 2 = 0"),
                           {});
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

    ds::DataPacket yearRows() const
    {
        QVariantList p = parameters(10000);
        p[1] = QVariantList{"L_FILIAL1", "T"};
        p[3] = QVariantList{"L_FILIAL2", "T"};
        p[5] = QVariantList{"P_DTMESAPROVINI", yearStart};
        return reports.approvals(rpc::Session{"MEDICAO", "Operador de Medição"},
                                 appserver::ReportModule::Parameters("QMV31510", p));
    }

    ds::DataPacket rows(int count) const
    {
        return reports.approvals(rpc::Session{"MEDICAO", "Operador de Medição"},
                                 appserver::ReportModule::Parameters("QMV31510", parameters(count)));
    }
};

// Made on first use, and gone before the program's thread-local data is (the database's
// connections are per thread).
std::unique_ptr<World> theWorld;

World &world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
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
    const QString sql =
        QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTMESCARD, C.DTAPROCARDFILI, "
                       "C.DTAPROCARDMATR, C.CDOPERAPROCARDMATR, C.NMOPERADOR FROM CARDAPIO C "
                       "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
                       "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
                       "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ? "
                       "WHERE C.DTMESCARD >= ? AND C.DTMESCARD <= ? ORDER BY C.CDFILIAL, C.CDSERVFILI, C.DTMESCARD");
    const qint64 key = appserver::storedMonth(w.month.date());
    for (auto _ : state) {
        // QtSql itself, prepared and run as a bare query on the server's connection.
        QSqlQuery q(w.db.connection());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            state.SkipWithError("the bare query cannot be prepared");
        for (const QVariant &value : {QVariant("MEDICAO"), QVariant(key), QVariant(key)})
            q.addBindValue(value);
        q.exec();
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

// The bare writer: each page's lines, one drawText a line in the report's detail font, on the
// report's paper and resolution.
void writeBarePdf(const QList<QStringList> &pages, const QString &file)
{
    QPdfWriter pdf(file);
    pdf.setResolution(reportPdfResolution);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter painter(&pdf);
    painter.scale(reportPdfResolution / 72.0, reportPdfResolution / 72.0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    for (int page = 0; page < pages.size(); ++page) {
        if (page > 0)
            pdf.newPage();
        for (int line = 0; line < pages[page].size(); ++line)
            painter.drawText(QPointF(28, 36 + line * 12), pages[page][line]);
    }
}

// The lines of each page of a PDF as poppler's pdftotext reads them, the gaps between columns
// made two spaces; none when it cannot read them.
QList<QStringList> pageLines(const QString &file)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, file + QStringLiteral(".txt")});
    QFile text(file + QStringLiteral(".txt"));
    if (!reader.waitForFinished(-1) || reader.exitCode() != 0 || !text.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    QList<QStringList> pages;
    for (const QString &page : QString::fromUtf8(text.readAll()).split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        QStringList lines;
        for (const QString &line : page.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed().replace(gap, QStringLiteral("  "));
        pages << lines;
    }
    return pages;
}

// The durations of one side of a turn: byTurns runs each side twice and times the second run.
class TimedSide {
public:
    template <typename Work> void operator()(Work &&work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        if (calls_++ % 2)
            seconds_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double median() { return seconds_.empty() ? 0 : medianOf(seconds_); }

private:
    int calls_ = 0;
    std::vector<double> seconds_;
};

// The year's PDF, per page, by turns with the bare writer drawing as many pages.
void BM_YearPdfPerPage(benchmark::State &state)
{
    World &w = world();
    const ReportDocument document(w.definition, w.yearRows(),
                                  {w.definition.title, "MEDICAO", "Operador de Medição", QDateTime::currentDateTime()});
    const int pages = document.pageCount();
    const QString file = w.dir.filePath(QStringLiteral("year.pdf")), bare = w.dir.filePath(QStringLiteral("bare.pdf"));
    Unbounded progress;
    writeReportPdf(document, file, progress);
    const QList<QStringList> text = pageLines(file);
    if (text.size() != pages)
        state.SkipWithError("the report's PDF does not read back page by page");
    TimedSide report, baseline;
    byTurns(
        state, "BM_Baseline_BarePdfWriterPerRow", [] {},
        [&] { report([&] { writeReportPdf(document, file, progress); }); },
        [&] { baseline([&] { writeBarePdf(text, bare); }); });
    state.counters["rows"] = document.rowCount();
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = report.median() * 1000 / pages;
    state.counters["baseline_ms_per_page"] = baseline.median() * 1000 / pages;
    state.counters["pdf_MiB"] = double(QFile(file).size()) / 1048576;
    state.counters["baseline_pdf_MiB"] = double(QFile(bare).size()) / 1048576;
}
BENCHMARK(BM_YearPdfPerPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    ds::cacheLocalTimeZone(); // as the shell does
    QGuiApplication app(argc, argv);
    const int status = runWithRatios(argc, argv, {});
    theWorld.reset();
    return status;
}
