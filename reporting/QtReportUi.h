#pragma once

#include "reporting/ReportUi.h"

// The report dialogs with Qt's own widgets: an input dialog for the title, the file dialog, the
// system's print dialog, the preview window, message boxes and a progress dialog that can be
// cancelled.
class QtReportUi : public ReportUi {
public:
    std::optional<QString> askTitle(QWidget *owner, const QString &caption, const QString &prompt,
                                    const QString &title) override;
    QString askSaveFile(QWidget *owner, const QString &suggestedName) override;
    LargeReportAnswer askLargeReport(QWidget *owner, const QString &question) override;
    void inform(QWidget *owner, const QString &text) override;
    bool askPrinter(QWidget *owner, QPrinter &printer, int pageCount) override;
    void preview(QWidget *owner, const ReportDocument &document, const std::function<void()> &print) override;
    std::unique_ptr<ReportProgress> progress(QWidget *owner, const QString &text, int total,
                                             ProgressUnit unit) override;
};
