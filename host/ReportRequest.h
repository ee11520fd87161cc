#pragma once

#include "host/ReportParams.h"

#include <QString>
#include <functional>

class QWidget;

namespace host {

class TMessages;

// What the operator asked of a report.
enum class ReportAction { Print, Preview, SaveAs };

// One run of a report, as a report screen hands it to the host's report service. The service
// loads the definition named after the report code, builds its declared parameters, raises
// beforeGetQueryParams (a false `proceed` ends the run quietly), asks the application server for
// the rows and prints, previews or saves them. `messages` is the screen's table: "Arq_Rel_Err",
// "NovoCaption" and "NovoPrompt" come from it. `owner` is the window the dialogs belong to.
// Everything referenced lives at least as long as the run.
struct ReportRequest {
    QString reportCode;
    ReportAction action = ReportAction::Preview;
    const TMessages *messages = nullptr;
    QWidget *owner = nullptr;
    std::function<void(ReportParams &params, bool &proceed)> beforeGetQueryParams;
};

} // namespace host
