#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;
class ReportDocument;

// Progress of a long report step. step() says how far the work is (out of the total given when
// it started); false means the operator cancelled and the work must stop, leaving nothing.
class ReportProgress {
public:
    virtual ~ReportProgress() = default;
    virtual bool step(int done) = 0;
};

// What a progress counts: the label under the bar says "Página N de M" for pages and "N de M"
// for the menus a fetch has received.
enum class ProgressUnit { Pages, Rows, Menus };

// The operator's answer when a document has many pages, before any of them is drawn.
enum class LargeReportAnswer { Draw, SaveSpreadsheet, Stop };

// The dialogs of a report run. The shell shows Qt's own; tests script the answers.
class ReportUi {
public:
    virtual ~ReportUi() = default;

    // The new-title prompt: the title to use, nullopt when the operator cancels.
    virtual std::optional<QString> askTitle(QWidget *owner, const QString &caption, const QString &prompt,
                                            const QString &title) = 0;
    // The file to save to, its extension (.pdf or .xlsx) telling the kind; empty when cancelled.
    // A suggested name ending in .xlsx offers the spreadsheet first, any other the PDF.
    virtual QString askSaveFile(QWidget *owner, const QString &suggestedName) = 0;
    // The question before a document of many pages is drawn (Sim / Não, and the spreadsheet instead).
    virtual LargeReportAnswer askLargeReport(QWidget *owner, const QString &question) = 0;
    // Tells the operator what was done, such as where a file was written.
    virtual void inform(QWidget *owner, const QString &text) = 0;
    // The system's print dialog over `printer`; false when cancelled.
    virtual bool askPrinter(QWidget *owner, QPrinter &printer, int pageCount) = 0;
    // Shows the document's pages until the operator closes the preview; `print` prints it.
    virtual void preview(QWidget *owner, const ReportDocument &document, const std::function<void()> &print) = 0;
    virtual std::unique_ptr<ReportProgress> progress(QWidget *owner, const QString &text, int total,
                                                     ProgressUnit unit) = 0;
};
