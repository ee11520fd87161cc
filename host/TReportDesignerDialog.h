#pragma once

#include "host/ReportParams.h"
#include "host/ReportRequest.h"

#include <QString>
#include <functional>

class QWidget;

namespace host {

class TMessages;

// The report of a screen: its code names the definition that the host's report service loads.
// Print, Preview and SaveAs hand one run to that service; while it prepares the query it raises
// BeforeGetQueryParams with the definition's declared parameters and a proceed flag.
class TReportDesignerDialog {
public:
    QString ReportCode;
    std::function<void(ReportParams &params, bool &proceed)> BeforeGetQueryParams;

    void Print(const TMessages &messages, QWidget *owner) const { run(ReportAction::Print, messages, owner); }
    void Preview(const TMessages &messages, QWidget *owner) const { run(ReportAction::Preview, messages, owner); }
    void SaveAs(const TMessages &messages, QWidget *owner) const { run(ReportAction::SaveAs, messages, owner); }

private:
    void run(ReportAction action, const TMessages &messages, QWidget *owner) const;
};

} // namespace host
