#pragma once

#include <QString>

namespace host {

class TMessages;

// Runs a report whose definition file carries the report code, from the host's report folder
// (setting "reports/dir"; by default the "reports" folder beside the host executable).
// The report runner is the host's; this object locates the definition and reports one that is
// missing with the screen's "Arq_Rel_Err" message.
class TReportDesignerDialog {
public:
    QString ReportCode;

    static QString reportsDir();
    // The definition file of the report; throws HostError with the "Arq_Rel_Err" text of the
    // screen's message table (code and folder in its two places) when it does not exist.
    QString definitionFile(const TMessages &messages) const;
};

} // namespace host
