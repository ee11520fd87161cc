#pragma once

#include "reporting/ReportUi.h"

#include <QStringList>
#include <functional>

// The report dialogs as tests script them: the title and file answers are given in advance, the
// print dialog is answered with `printTo` (a PDF file: the printer then prints to it; empty
// cancels), the preview runs `onPreview`, and progress cancels once it reaches `cancelAt` (the
// fetch's, counting menus, once it reaches `cancelFetchAt`). The
// file dialog that offers the spreadsheet first answers `spreadsheetFile`, the question before a
// large document `largeAnswer`. Every prompt, question, notice and progress text is recorded.
class ScriptedReportUi : public ReportUi {
public:
    std::optional<QString> title;
    QString saveFile;
    QString printTo;
    int printFrom = 0, printUntil = 0; // a page range chosen in the print dialog (1-based; 0: all)
    int cancelAt = -1;
    int cancelFetchAt = -1;
    QString spreadsheetFile;
    LargeReportAnswer largeAnswer = LargeReportAnswer::Draw;
    std::function<void(const ReportDocument &, const std::function<void()> &print)> onPreview;

    QStringList prompts;
    QStringList questions;
    QStringList notices;
    QStringList progressTexts;
    QList<ProgressUnit> progressUnits;
    QList<int> progressSteps;

    std::optional<QString> askTitle(QWidget *owner, const QString &caption, const QString &prompt,
                                    const QString &current) override;
    QString askSaveFile(QWidget *owner, const QString &suggestedName) override;
    LargeReportAnswer askLargeReport(QWidget *owner, const QString &question) override;
    void inform(QWidget *owner, const QString &text) override;
    bool askPrinter(QWidget *owner, QPrinter &printer, int pageCount) override;
    void preview(QWidget *owner, const ReportDocument &document, const std::function<void()> &print) override;
    std::unique_ptr<ReportProgress> progress(QWidget *owner, const QString &text, int total,
                                             ProgressUnit unit) override;
};
