#include "TReportDesignerDialog.h"

#include "HostError.h"
#include "TMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace host {

QString TReportDesignerDialog::reportsDir()
{
    const QString configured = QSettings().value(QStringLiteral("reports/dir")).toString();
    return configured.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reports"))
                                : configured;
}

QString TReportDesignerDialog::definitionFile(const TMessages &messages) const
{
    const QString dir = reportsDir();
    const QString file = QDir(dir).filePath(ReportCode + QStringLiteral(".json"));
    if (!QFile::exists(file)) {
        QString text = messages.Msg(QStringLiteral("Arq_Rel_Err"));
        text.replace(text.indexOf(QLatin1String("%s")), 2, ReportCode);
        const int second = text.indexOf(QLatin1String("%s"));
        if (second >= 0)
            text.replace(second, 2, QDir::toNativeSeparators(dir));
        throw HostError(text);
    }
    return file;
}

} // namespace host
