/*
 * Shows the report dialogs and turns what the operator did into plain results: a string, an enum
 * value, a bool or nothing. The title, file, print and preview dialogs are locals whose loops run
 * through ui::runNested(), and their outcome is read after the loop has ended. Progress works the
 * other way round: the caller owns the object and drives it by calling step(), which lets pending
 * events through and reports whether to go on.
 */
#include "reporting/QtReportUi.h"

#include "host/RunningCalls.h"
#include "platform/ui/NestedLoop.h"
#include "reporting/ReportPreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>

namespace {

// Counts are grouped the Brazilian way whatever the machine's settings: 1234 is shown as 1.234.
const QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);

class DialogProgress : public ReportProgress {
public:
    DialogProgress(QWidget *owner, const QString &text, int total, ProgressUnit unit)
        : dialog_(text, QStringLiteral("Cancelar"), 0, total, owner), text_(text), total_(total), unit_(unit)
    {
        dialog_.setWindowTitle(QStringLiteral("Relatório"));
        dialog_.setWindowModality(Qt::WindowModal);
        // Qt brings the dialog up by itself only for work expected to last longer than these 500
        // ms, so a short job does not flash a window.
        dialog_.setMinimumDuration(500);
        showCount(0);
        // A fetch goes on in parts only because it is long: its dialog is there from the start.
        if (unit == ProgressUnit::Menus)
            dialog_.show();
    }
    bool step(int done) override
    {
        showCount(done);
        // With Qt's default settings the dialog resets and hides itself once done reaches the
        // total.
        dialog_.setValue(done);
        // The events handled next may close the window whose code called step(). The scope makes
        // the release of a marked window wait, and it lasts until the return value has been worked
        // out, so the dialog can still be asked about Cancel.
        const ui::NestedLoopScope scope;
        QApplication::processEvents();
        return !dialog_.wasCanceled();
    }

private:
    void showCount(int done)
    {
        // done counts finished pages, so the page in work is one more: of 5 pages, done 0 shows 1
        // and done 5 is held at 5. The outer max keeps the number at 1 when the total is 0. For a
        // unit that is neither Pages nor Menus the label stays the plain text.
        if (unit_ == ProgressUnit::Pages)
            dialog_.setLabelText(QStringLiteral("%1\nPágina %2 de %3")
                                     .arg(text_, brazilian.toString(std::max(1, std::min(done + 1, total_))),
                                          brazilian.toString(total_)));
        else if (unit_ == ProgressUnit::Menus)
            dialog_.setLabelText(
                QStringLiteral("%1\n%2 de %3").arg(text_, brazilian.toString(done), brazilian.toString(total_)));
    }

    // Must stay declared before cancel_, which receives its address: members are built in this
    // order and destroyed in reverse. The constructor fills the dialog from its argument because
    // text_ does not exist yet at that point.
    QProgressDialog dialog_;
    // The work may be a series of server calls: Cancel is heard during each of them.
    host::RunningCalls::CancelControl cancel_{&dialog_};
    QString text_;
    int total_;
    ProgressUnit unit_;
};

// The file dialog's list as Qt builds it, but for the modification dates, which Qt writes in the
// machine's locale ("18 Dec 2026 09:15:00" on a machine set to C): written in the session's.
class SessionLanguageDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The cast gives null for another kind of source model, and the base class then answers.
        // The index belongs to this proxy, so it is mapped before the file model is asked about
        // it.
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == ModifiedColumn)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int ModifiedColumn = 3; // name, size, kind, date modified
};

} // namespace

std::optional<QString> QtReportUi::askTitle(QWidget *owner, const QString &caption, const QString &prompt,
                                            const QString &title)
{
    QInputDialog dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(title);
    // The proposed title is seen whole: the edit is made as wide as its text.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(title + QStringLiteral("MM")));
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    // Cancelling gives nullopt, which a caller can tell from an accepted but empty title.
    if (ui::runNested(nullptr, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtReportUi::askSaveFile(QWidget *owner, const QString &suggestedName)
{
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    const QString xlsx = QStringLiteral("Planilha XLSX (*.xlsx)");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists()) // a machine without a documents folder: the home folder, not the current one
        folder = QDir::homePath();
    // A suggestion ending in .xlsx keeps its name and preselects the spreadsheet filter; another
    // one gets .pdf added, so "Report" is proposed as "Report.pdf".
    const bool spreadsheet = suggestedName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    QFileDialog dialog(owner, QStringLiteral("Salvar relatório como"),
                       QDir(folder).filePath(spreadsheet ? suggestedName : suggestedName + QStringLiteral(".pdf")),
                       pdf + QStringLiteral(";;") + xlsx);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (spreadsheet)
        dialog.selectNameFilter(xlsx);
    // Room for the list's four columns, the dates whole in the last one (Qt's own dialog; a
    // native one has no such list).
    dialog.resize(dialog.sizeHint().expandedTo(QSize(800, 500)));
    if (auto *list = dialog.findChild<QTreeView *>())
        list->header()->setStretchLastSection(true);
    // The dialog is the proxy's parent and deletes it; setProxyModel() also connects the proxy to
    // the dialog's own file model.
    dialog.setProxyModel(new SessionLanguageDates(&dialog));
    // first() below needs an entry, so an accepted dialog without a file counts as cancelled and
    // gives an empty string.
    if (ui::runNested(nullptr, [&] { return dialog.exec(); }) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString file = dialog.selectedFiles().first();
    // The filter decides only when the name has neither extension: with the XLSX filter "a"
    // becomes "a.xlsx" and "a.txt" becomes "a.txt.xlsx", while "a.pdf" stays a PDF.
    const QString extension = dialog.selectedNameFilter() == xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".pdf");
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
        !file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file += extension;
    return file;
}

LargeReportAnswer QtReportUi::askLargeReport(QWidget *owner, const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Relatório"), question, QMessageBox::NoButton, owner);
    QPushButton *yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    QPushButton *spreadsheet = box.addButton(QStringLiteral("Gravar planilha"), QMessageBox::ActionRole);
    // "Não" answers both Enter and Escape, and a result other than the two remaining buttons also
    // means Stop, so a large report goes on only by a deliberate choice.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes)
        return LargeReportAnswer::Draw;
    return box.clickedButton() == spreadsheet ? LargeReportAnswer::SaveSpreadsheet : LargeReportAnswer::Stop;
}

void QtReportUi::inform(QWidget *owner, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Relatório"), text, QMessageBox::NoButton, owner);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool QtReportUi::askPrinter(QWidget *owner, QPrinter &printer, int pageCount)
{
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Imprimir relatório"));
    // A count of 0 would give the range 1 to 0; it is raised to 1. The dialog works on the
    // caller's printer, which holds the chosen settings after acceptance.
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    return ui::runNested(nullptr, [&] { return dialog.exec(); }) == QDialog::Accepted;
}

void QtReportUi::preview(QWidget *owner, const ReportDocument &document, const std::function<void()> &print)
{
    // The window is gone when this method returns; document and print have to stay alive until
    // then.
    ReportPreview window(document, print, owner);
    ui::runNested(nullptr, [&] { return window.exec(); });
}

std::unique_ptr<ReportProgress> QtReportUi::progress(QWidget *owner, const QString &text, int total, ProgressUnit unit)
{
    // The owner must outlive the returned object: it is the Qt parent of a dialog that is a plain
    // member there, not one allocated for the parent to delete.
    return std::make_unique<DialogProgress>(owner, text, total, unit);
}
