/*
 * Writes a report as an XLSX workbook through libxlsxwriter, going down the sheet from the
 * headings to the rows and the totals. The workbook is built in a hidden temporary file in the
 * target's folder, and commit() renames it over the target as the last step. Until then a return
 * or an exception lets the Workbook destructor close the book and delete the temporary file, so
 * the writing code needs no cleanup of its own. Cells must be written in row order, because the
 * library runs in its constant-memory mode.
 */
#include "reporting/ReportSpreadsheet.h"

#include "host/HostError.h"
#include "platform/settings/FileProblems.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

using host::HostError;

namespace {

// Rows between two progress steps. A report of 1200 rows steps at 500 and 1000, then once more at
// the end.
constexpr int progressEvery = 500;

// A new empty file in `folder` with the mode of any file created there plainly (0666 less the
// umask), as the workbook is renamed into place with the mode it has: a QTemporaryFile would
// leave the spreadsheet readable by its owner only. Empty when the folder takes no file.
QString createPlainFileIn(const QDir &folder)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The random 32-bit number is padded to eight hexadecimal digits: 255 gives
        // ".relatorio-000000ff.xlsx".
        const QString name = folder.filePath(
            QStringLiteral(".relatorio-%1.xlsx").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // O_EXCL makes the call fail when the name is taken, so an existing file is never opened
        // or emptied.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name collision is worth another try; other errors, such as a missing permission,
        // would meet the next name as well.
        if (errno != EEXIST)
            break;
    }
    return {};
}

// The workbook being written into a temporary file beside the target; closed on every path.
class Workbook {
public:
    explicit Workbook(const QString &target) : target_(target)
    {
        // The temporary file shares the target's folder because rename() cannot move a file
        // between file systems.
        temporary_ = createPlainFileIn(QFileInfo(target).absoluteDir());
        if (temporary_.isEmpty())
            throw HostError(QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                                .arg(target, settings::whyFolderUnwritable(QFileInfo(target).absolutePath())));
        // The first option turns on constant memory: the library keeps only the current row and
        // flushes it when a later one begins, so a cell written to an earlier row would be lost.
        lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
        book_ = workbook_new_opt(QFile::encodeName(temporary_).constData(), &options);
        if (!book_) {
            // A constructor that throws gets no destructor call, so the file is removed by hand.
            QFile::remove(temporary_);
            throw HostError(QStringLiteral("Não foi possível criar a planilha %1.").arg(target));
        }
    }
    // Without a commit, the book is closed to release its memory and its file is deleted. After a
    // commit, book_ is null and the temporary name no longer exists, so neither step has an
    // effect.
    ~Workbook()
    {
        if (book_)
            workbook_close(book_);
        QFile::remove(temporary_);
    }

    lxw_workbook *book() const { return book_; }

    void commit()
    {
        const lxw_error closed = workbook_close(book_);
        // workbook_close() frees the book even when it fails. Clearing the pointer before the
        // check keeps the destructor from closing it a second time.
        book_ = nullptr;
        if (closed != LXW_NO_ERROR)
            throw HostError(QStringLiteral("Não foi possível gravar a planilha %1: %2.")
                                .arg(target_, QString::fromUtf8(lxw_strerror(closed))));
        // A file saved over keeps its mode, as the PDF's does.
        const QFileInfo earlier(target_);
        // The mode is copied before the rename, so the target never appears under its own name
        // with a different one.
        if (earlier.exists() && !QFile::setPermissions(temporary_, earlier.permissions()))
            throw HostError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(target_));
        // POSIX rename() replaces an existing target in one step, whereas QFile::rename() refuses
        // to overwrite.
        if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
            throw HostError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(target_));
    }

private:
    QString target_, temporary_;
    lxw_workbook *book_ = nullptr;
};

lxw_datetime excelDate(const QDateTime &dt)
{
    return {dt.date().year(), dt.date().month(),  dt.date().day(),
            dt.time().hour(), dt.time().minute(), double(dt.time().second())};
}

// The Excel format for a date or time column. Null means the column has none, and its cells are
// written as text.
const char *numberFormat(ReportFormat format)
{
    switch (format) {
    case ReportFormat::Date:
        return "dd/mm/yyyy";
    case ReportFormat::Time:
        return "hh:mm";
    case ReportFormat::DateTime:
        return "dd/mm/yyyy hh:mm";
    case ReportFormat::Month:
        return "mm/yyyy";
    default:
        return nullptr;
    }
}

} // namespace

bool writeReportXlsx(const ReportDocument &document, const QString &file, ReportProgress &progress)
{
    const ReportDefinition &def = document.definition();
    Workbook workbook(file);
    lxw_workbook *book = workbook.book();
    lxw_worksheet *sheet = workbook_add_worksheet(book, def.code.toUtf8().constData());
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    // Runs parallel to def.columns; a null entry marks a column written as text.
    QVector<lxw_format *> formats;
    for (const ReportColumn &c : def.columns) {
        lxw_format *f = nullptr;
        if (const char *number = numberFormat(c.format)) {
            f = workbook_add_format(book);
            format_set_num_format(f, number);
        }
        formats.push_back(f);
    }
    const auto text = [&](int row, int col, const QString &s, lxw_format *f = nullptr) {
        worksheet_write_string(sheet, row, col, s.toUtf8().constData(), f);
    };
    const ReportRunInfo &run = document.run();
    // Row 0 holds the title, row 1 who issued the report and when, and row 3 the captions; row 2
    // stays blank and data starts at row 4.
    text(0, 0, run.title, bold);
    text(1, 0,
         QStringLiteral("Emitido por %1 - %2 em %3 às %4")
             .arg(run.operatorCode, run.operatorName, run.runAt.toString(QStringLiteral("dd/MM/yyyy")),
                  run.runAt.toString(QStringLiteral("hh:mm"))));
    const int groups = def.groups.size();
    int col = 0;
    for (const ReportGroup &g : def.groups) {
        worksheet_set_column(sheet, col, col, 40, nullptr);
        text(3, col++, g.caption, bold);
    }
    for (const ReportColumn &c : def.columns) {
        // Turns millimetres into Excel's character widths, with a minimum of 10: 36 mm gives 20,
        // while 9 mm would give 5 and is raised to 10.
        worksheet_set_column(sheet, col, col, std::max(10.0, c.widthMm / 1.8), nullptr);
        text(3, col++, c.caption, bold);
    }
    const int firstRow = 4;
    for (int r = 0; r < document.rowCount(); ++r) {
        const int line = firstRow + r;
        // Group texts are repeated on every row, so each line can be read, sorted or filtered by
        // itself.
        for (int g = 0; g < groups; ++g)
            text(line, g, document.groupText(r, def.groups[g]));
        for (int c = 0; c < def.columns.size(); ++c) {
            const ReportColumn &column = def.columns[c];
            const QVariant &v = document.value(r, column.field);
            // A missing value leaves its cell unwritten.
            if (!v.isValid() || v.isNull())
                continue;
            if (formats[c]) {
                lxw_datetime dt = excelDate(v.toDateTime());
                worksheet_write_datetime(sheet, line, groups + c, &dt, formats[c]);
            } else {
                text(line, groups + c, document.cellText(r, column));
            }
        }
        // Returning here leaves the workbook uncommitted, and its destructor discards it.
        if ((r + 1) % progressEvery == 0 && !progress.step(r + 1))
            return false;
    }
    if (document.rowCount() == 0 && !def.emptyText.isEmpty())
        text(firstRow, 0, def.emptyText);
    const QVector<int> totals = document.countTotals(0, document.rowCount());
    for (int t = 0; t < def.totals.size(); ++t) {
        // One blank line separates the data from the totals. With 10 rows and 2 totals, data fills
        // rows 4 to 13, the totals go to 15 and 16, and the group totals start at 18, after
        // another blank line.
        const int line = firstRow + document.rowCount() + 1 + t;
        text(line, 0, def.totals[t].caption, bold);
        worksheet_write_number(sheet, line, 1, totals[t], nullptr);
    }
    // The groups' totals as the PDF prints them, one line per group under the report's totals:
    // the group, then each total's caption and count.
    int line = firstRow + document.rowCount() + 1 + int(def.totals.size()) + 1;
    for (const ReportDocument::GroupRows &g : document.totalledGroups()) {
        const ReportGroup &group = def.groups[g.level];
        text(line, 0, QStringLiteral("Total de %1 %2").arg(group.caption.toLower(), document.groupText(g.first, group)),
             bold);
        // Counts the group's own rows, from g.first up to but not including g.end.
        const QVector<int> counts = document.countTotals(g.first, g.end);
        for (int t = 0; t < def.totals.size(); ++t) {
            // Each total takes two columns, caption then count: the first uses columns 1 and 2,
            // the second 3 and 4.
            text(line, 1 + 2 * t, def.totals[t].caption);
            worksheet_write_number(sheet, line, 2 + 2 * t, counts[t], nullptr);
        }
        ++line;
    }
    // The last chance to cancel before the target is replaced, and the only one for a report of
    // fewer than 500 rows.
    if (!progress.step(document.rowCount()))
        return false;
    workbook.commit();
    return true;
}
