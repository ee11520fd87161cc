/*
 * Hands the host one report request, which carries the message table by pointer, not as a copy.
 */
#include "host/TReportDesignerDialog.h"

#include "host/HostServices.h"

namespace host {

void TReportDesignerDialog::run(ReportAction action, const TMessages &messages, QWidget *owner) const
{
    theHost().runReport(ReportRequest{ReportCode, action, &messages, owner, BeforeGetQueryParams});
}

} // namespace host
