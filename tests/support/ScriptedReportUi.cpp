/*
 * Answers the report dialogs from fields the test fills in and records what each was asked.
 * Prompts for a title, a file, a printer or a preview share one list, so their order can be
 * checked, with a prefix such as "save:" or "print:" telling some of them apart. Progress objects
 * write their steps back into the object that made them, so it must outlive them.
 */
#include "tests/support/ScriptedReportUi.h"

#include <QPrinter>

namespace {

class ScriptedProgress : public ReportProgress {
public:
    ScriptedProgress(ScriptedReportUi &ui, int cancelAt) : ui_(ui), cancelAt_(cancelAt) {}
    bool step(int done) override
    {
        ui_.progressSteps << done;
        // With cancelAt 3, steps 1 and 2 go on and step 3 cancels; a negative value never cancels.
        return cancelAt_ < 0 || done < cancelAt_;
    }

private:
    ScriptedReportUi &ui_;
    int cancelAt_;
};

} // namespace

std::optional<QString> ScriptedReportUi::askTitle(QWidget *, const QString &caption, const QString &prompt,
                                                  const QString &current)
{
    prompts << caption + "|" + prompt + "|" + current;
    return title;
}

QString ScriptedReportUi::askSaveFile(QWidget *, const QString &suggestedName)
{
    prompts << "save:" + suggestedName;
    // The suggested name's ending decides which of the two scripted files is the answer.
    return suggestedName.endsWith(".xlsx") ? spreadsheetFile : saveFile;
}

LargeReportAnswer ScriptedReportUi::askLargeReport(QWidget *, const QString &question)
{
    questions << question;
    return largeAnswer;
}

void ScriptedReportUi::inform(QWidget *, const QString &text)
{
    notices << text;
}

bool ScriptedReportUi::askPrinter(QWidget *, QPrinter &printer, int pageCount)
{
    // Recorded before the cancel check, so a cancelled print still shows in the prompts with its
    // page count.
    prompts << QStringLiteral("print:%1").arg(pageCount);
    if (printTo.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printTo);
    // With printFrom 0 the printer's range is left alone and printUntil is ignored.
    if (printFrom > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(printFrom, printUntil);
    }
    return true;
}

void ScriptedReportUi::preview(QWidget *, const ReportDocument &document, const std::function<void()> &print)
{
    prompts << "preview";
    if (onPreview)
        onPreview(document, print);
}

std::unique_ptr<ReportProgress> ScriptedReportUi::progress(QWidget *, const QString &text, int total, ProgressUnit unit)
{
    progressTexts << QStringLiteral("%1 (%2)").arg(text).arg(total);
    progressUnits << unit;
    // The unit picks the threshold: menus stop at cancelFetchAt, any other unit at cancelAt.
    return std::make_unique<ScriptedProgress>(*this, unit == ProgressUnit::Menus ? cancelFetchAt : cancelAt);
}
