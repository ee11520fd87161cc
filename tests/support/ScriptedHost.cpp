/*
 * Stands in for the shell in screen tests: calls from the screens are recorded in public lists and
 * answered from values the test set beforehand, without waiting for an operator. Message dialogs
 * and boxes share one queue of answers, used up in the order the questions come. Construction
 * installs the object as the host and as the target of the global error and question displays, and
 * destruction takes all three away again.
 */
#include "tests/support/ScriptedHost.h"

#include "host/MdiChild.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Question.h"

#include <QCoreApplication>

using namespace host;

ScriptedHost::ScriptedHost() : mdi(new QMdiArea)
{
    // The main window takes ownership of the MDI area here, so the raw pointer needs no delete.
    mainWindow.setCentralWidget(mdi);
    mainWindow.resize(1000, 700);
    mainWindow.show();
    setHost(this);
    ui::setErrorDisplay([this](const QString &m) { showError(m); });
    // A question raised through the ui layer takes its answer from the same queue as messageDlg,
    // and only mrOk counts as yes.
    ui::setQuestionDisplay(
        [this](const QString &q) { return messageDlg(q, MsgDlgType::Confirmation, mbOK | mbCancel, 0) == mrOk; });
}

ScriptedHost::~ScriptedHost()
{
    // Both displays capture this object, so they must be cleared before it goes.
    ui::setQuestionDisplay(nullptr);
    ui::setErrorDisplay(nullptr);
    setHost(nullptr);
}

void ScriptedHost::addMdiChild(QWidget *form)
{
    showMdiChild(mdi, form);
}

void ScriptedHost::setScreenStatus(QWidget *screen, const QString &text)
{
    if (text.isEmpty())
        screenStatus.remove(screen);
    else
        screenStatus.insert(screen, text);
}

int ScriptedHost::nextAnswer()
{
    return answers.isEmpty() ? mrOk : answers.takeFirst();
}

int ScriptedHost::messageDlg(const QString &text, MsgDlgType type, int buttons, int)
{
    messages.append({text, type, buttons, QString()});
    return nextAnswer();
}

// The token is replaced only when the script returns one; with no script, or when it gives
// nothing, the old token stays and the answer is false.
bool ScriptedHost::renewSession(const QString &reason)
{
    renewals << reason;
    const std::optional<QString> renewed = renewal ? renewal() : std::nullopt;
    if (renewed)
        token = *renewed;
    return renewed.has_value();
}

void ScriptedHost::closeScreens()
{
    // Raised only around the closing, so that a screen asking exiting() while it closes learns
    // that the shell is ending.
    ending_ = true;
    mdi->closeAllSubWindows();
    ending_ = false;
    // Deferred deletions normally wait for the event loop; sending them here, for every receiver,
    // deletes the windows before the return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int ScriptedHost::messageBox(const QString &text, const QString &caption, int buttons, MsgBoxIcon icon,
                             int defaultButton)
{
    messages.append({text, MsgDlgType::Confirmation, buttons, caption, icon, defaultButton});
    return nextAnswer();
}

void ScriptedHost::showWait(int kind, const QString &caption)
{
    waits.append({kind, caption});
    waitShown = true;
}

void ScriptedHost::hideWait()
{
    waitShown = false;
}

bool ScriptedHost::lookup(const QString &title, ui::DataSource *source, const QString &)
{
    lookups << title;
    // Row numbers count from 0: with 3 rows, lookupRow 2 is the last that can be picked and 3
    // cancels, as -1 does.
    if (lookupRow < 0 || !source || !source->isActive() || lookupRow >= source->DataSet()->RecordCount())
        return false;
    source->DataSet()->moveTo(lookupRow);
    return true;
}

void ScriptedHost::pesquisaLista(ui::DataSource *source, const QString &keyField, const QString &caption, bool,
                                 QString &list)
{
    listCaptions << caption;
    listSelections << list;
    QStringList keys;
    if (source && source->DataSet()) {
        ds::ClientDataSet &rows = *source->DataSet();
        rows.Open(); // the dialog opens a query nobody opened
        const int key = rows.FieldByName(keyField).index();
        for (int r = 0; r < rows.RecordCount(); ++r)
            keys << rows.valueAt(r, key).toString();
    }
    // Appended even without a source, as an empty list, so that entry n of listRows, listCaptions
    // and listSelections belongs to the same call.
    listRows << keys;
    if (listAnswer)
        list = *listAnswer;
}

void ScriptedHost::runReport(const ReportRequest &request)
{
    if (reportRunner) {
        reportRunner(request);
        return;
    }
    // The run proceeds unless the screen's event clears the flag; it is recorded after the event,
    // with the parameters as the event left them.
    ReportRun run{request.reportCode, request.action, ReportParams(reportDeclares), true};
    if (request.beforeGetQueryParams)
        request.beforeGetQueryParams(run.params, run.proceed);
    reportRuns.append(run);
}
