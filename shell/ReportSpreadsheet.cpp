/*
 * Writes a report document as an xlsx workbook with libxlsxwriter. Workbook reserves a temporary
 * file beside the target, and writeReportXlsx fills one sheet from the top down: title, issue
 * line, headings, rows, report totals and group totals. Only commit renames the temporary file
 * over the target, so a cancelled or failed run leaves an existing target as it was.
 */
#include "ReportSpreadsheet.h"

#include "FileProblems.h"
#include "HostError.h"
#include "ReportDocument.h"
#include "ReportUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

using host::HostError;

namespace {

constexpr int progressEvery = 500;

// The workbook being written into a temporary file beside the target; closed on every path.
class Workbook {
public:
    explicit Workbook(const QString &target) : target_(target)
    {
        // The target's own folder keeps the final rename within one filesystem, which rename
        // requires.
        QTemporaryFile reserve(QFileInfo(target).absoluteDir().filePath(QStringLiteral(".relatorio-XXXXXX.xlsx")));
        if (!reserve.open())
            throw HostError(QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                                .arg(target, settings::whyFolderUnwritable(QFileInfo(target).absolutePath())));
        // The reserved file must outlive this object, for the workbook is written under its name.
        reserve.setAutoRemove(false);
        temporary_ = reserve.fileName();
        reserve.close();
        // The first option turns on constant memory: a row is flushed once a later one is begun,
        // so cells must be written in ascending row order and no earlier row can be revisited.
        lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
        book_ = workbook_new_opt(QFile::encodeName(temporary_).constData(), &options);
        if (!book_) {
            // The destructor does not run when the constructor throws, so the file is removed
            // here.
            QFile::remove(temporary_);
            throw HostError(QStringLiteral("Não foi possível criar a planilha %1.").arg(target));
        }
    }
    ~Workbook()
    {
        if (book_)
            workbook_close(book_);
        // After a successful commit the name no longer exists and this does nothing; otherwise it
        // drops the unfinished file.
        QFile::remove(temporary_);
    }

    lxw_workbook *book() const { return book_; }

    void commit()
    {
        const lxw_error closed = workbook_close(book_);
        // workbook_close frees the workbook even when it fails, so the pointer is cleared before
        // the throw to keep the destructor from closing it again.
        book_ = nullptr;
        if (closed != LXW_NO_ERROR)
            throw HostError(QStringLiteral("Não foi possível gravar a planilha %1: %2.")
                                .arg(target_, QString::fromUtf8(lxw_strerror(closed))));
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

// Null marks a column to be written as text. In Excel's codes mm means minutes beside hh and
// months elsewhere.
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
    // Runs parallel to def.columns, one shared format per date column and null for the others.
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
        // Widths are in characters, at least 10: 45 mm gives 25, while 9 mm would give 5 and is
        // raised to 10.
        worksheet_set_column(sheet, col, col, std::max(10.0, c.widthMm / 1.8), nullptr);
        text(3, col++, c.caption, bold);
    }
    const int firstRow = 4;
    for (int r = 0; r < document.rowCount(); ++r) {
        const int line = firstRow + r;
        for (int g = 0; g < groups; ++g)
            text(line, g, document.groupText(r, def.groups[g]));
        for (int c = 0; c < def.columns.size(); ++c) {
            const ReportColumn &column = def.columns[c];
            const QVariant &v = document.value(r, column.field);
            if (!v.isValid() || v.isNull())
                continue;
            // A real Excel date, unlike text, sorts and calculates as one. The group columns come
            // first, so with two groups report column 0 lands in sheet column 2.
            if (formats[c]) {
                lxw_datetime dt = excelDate(v.toDateTime());
                worksheet_write_datetime(sheet, line, groups + c, &dt, formats[c]);
            } else {
                text(line, groups + c, document.cellText(r, column));
            }
        }
        // For 1200 rows this reports 500 and 1000, and the step before commit reports 1200. On a
        // false answer the return lets Workbook's destructor discard the file.
        if ((r + 1) % progressEvery == 0 && !progress.step(r + 1))
            return false;
    }
    if (document.rowCount() == 0 && !def.emptyText.isEmpty())
        text(firstRow, 0, def.emptyText);
    const QVector<int> totals = document.countTotals(0, document.rowCount());
    for (int t = 0; t < def.totals.size(); ++t) {
        const int line = firstRow + document.rowCount() + 1 + t;
        text(line, 0, def.totals[t].caption, bold);
        worksheet_write_number(sheet, line, 1, totals[t], nullptr);
    }
    // The groups' totals as the PDF prints them, one line per group under the report's totals:
    // the group, then each total's caption and count.
    int line = firstRow + document.rowCount() + 1 + int(def.totals.size()) + 1;
    // Counting from 0, with 10 rows and 2 totals the data fills rows 4 to 13, the totals 15 and
    // 16, and the groups start at 18.
    for (const ReportDocument::GroupRows &g : document.totalledGroups()) {
        const ReportGroup &group = def.groups[g.level];
        text(line, 0, QStringLiteral("Total de %1 %2").arg(group.caption.toLower(), document.groupText(g.first, group)),
             bold);
        const QVector<int> counts = document.countTotals(g.first, g.end);
        for (int t = 0; t < def.totals.size(); ++t) {
            // Total 0 takes sheet columns 1 and 2, total 1 takes 3 and 4.
            text(line, 1 + 2 * t, def.totals[t].caption);
            worksheet_write_number(sheet, line, 2 + 2 * t, counts[t], nullptr);
        }
        ++line;
    }
    if (!progress.step(document.rowCount()))
        return false;
    workbook.commit();
    return true;
}
