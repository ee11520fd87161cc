/*
 * Puts the questions of the report code to the operator through modal dialogs: title, target file,
 * printer, preview and progress. A cancelled question comes back as nullopt, an empty file name or
 * false, so the caller can stop without an exception. The progress object alone outlives its call:
 * the caller owns it and drives it through step().
 */
#include "QtReportUi.h"

#include "ReportPreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>

namespace {

class DialogProgress : public ReportProgress {
public:
    DialogProgress(QWidget *owner, const QString &text, int total)
        : dialog_(text, QStringLiteral("Cancelar"), 0, total, owner)
    {
        dialog_.setWindowTitle(QStringLiteral("Relatório"));
        dialog_.setWindowModality(Qt::WindowModal);
        // In milliseconds: work that is expected to end within half a second shows no dialog.
        dialog_.setMinimumDuration(500);
    }
    // Events are processed before the flag is read, so that a click on Cancel made during the work
    // is seen in this step. Other pending events are delivered too, so handlers of the application
    // can run inside this call. False asks the caller to stop.
    bool step(int done) override
    {
        dialog_.setValue(done);
        QApplication::processEvents();
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};

} // namespace

// Accepting an empty edit returns an empty string, which is not the same as the nullopt of a
// cancel.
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
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtReportUi::askSaveFile(QWidget *owner, const QString &suggestedName)
{
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    const QString xlsx = QStringLiteral("Planilha XLSX (*.xlsx)");
    // The dialog writes the filter picked into this variable; PDF is the one it starts with.
    QString chosen = pdf;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString file = QFileDialog::getSaveFileName(owner, QStringLiteral("Salvar relatório como"),
                                                QDir(folder).filePath(suggestedName + QStringLiteral(".pdf")),
                                                pdf + QStringLiteral(";;") + xlsx, &chosen);
    if (file.isEmpty())
        return {};
    // The filter matters only for a name without either extension: "vendas" under the XLSX filter
    // becomes "vendas.xlsx", while "vendas.pdf" stays as typed under both filters.
    const QString extension = chosen == xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".pdf");
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
        !file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file += extension;
    return file;
}

bool QtReportUi::askPrinter(QWidget *owner, QPrinter &printer, int pageCount)
{
    // The dialog works on the caller's printer, so what the operator sets there is in `printer` on
    // return.
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Imprimir relatório"));
    // A count of 0 still gives the range 1 to 1.
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    return dialog.exec() == QDialog::Accepted;
}

// exec() returns when the preview is closed and the window ends with this call, so `document` and
// `print` need to live no longer than that.
void QtReportUi::preview(QWidget *owner, const ReportDocument &document, const std::function<void()> &print)
{
    ReportPreview window(document, print, owner);
    window.exec();
}

std::unique_ptr<ReportProgress> QtReportUi::progress(QWidget *owner, const QString &text, int total)
{
    return std::make_unique<DialogProgress>(owner, text, total);
}
