#pragma once

#include "DataPacket.h"
#include "ReportRequest.h"

#include <QString>

class ReportUi;
struct ReportDefinition;
class ReportDocument;

// The host's report service. A run loads the definition "<reports folder>/<code>.report",
// builds its declared parameters and lets the screen fill them, asks the application server's
// report module for the rows, and then prints, previews or saves them. Every failure raises
// HostError with a text for the operator; a cancelled dialog ends the run quietly.
class ReportRunner {
public:
    ReportRunner(QString reportsFolder, ReportUi &ui);

    const QString &reportsFolder() const { return folder_; }
    void run(const host::ReportRequest &request);

private:
    QString definitionFile(const host::ReportRequest &request) const;
    ds::DataPacket fetchRows(const ReportDefinition &definition, const host::ReportParams &params) const;
    void print(QWidget *owner, const ReportDocument &document);
    void saveAs(QWidget *owner, const ReportDocument &document, const QString &file);

    QString folder_;
    ReportUi &ui_;
};
