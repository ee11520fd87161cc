#include "ConfigurationCheck.h"

#include "HandlerGuard.h"
#include "PackageLoader.h"
#include "ReportDefinition.h"

#include <QDir>
#include <cstdio>

static void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
}

int checkConfiguration(const SessionSettings &session)
{
    for (const QString &line : session.configReport)
        print(line);
    QStringList problems;

    const PackageLoader packages(session.packageFolder);
    for (const PackageLoader::Screen &screen : packages.screens())
        print(
            QStringLiteral("tela %1: %2 (%3)").arg(screen.info.code, screen.info.caption, screen.package->fileName()));
    problems << packages.problems();

    const QDir reports(session.reportsFolder);
    for (const QString &file : reports.entryList({QStringLiteral("*.report")}, QDir::Files, QDir::Name)) {
        try {
            const ReportDefinition definition = loadReportDefinition(reports.filePath(file));
            print(QStringLiteral("relatório %1: %2 (%3)").arg(definition.code, definition.title, file));
        } catch (const std::exception &e) {
            problems << ui::errorText(e);
        }
    }

    for (const QString &problem : problems)
        print(QStringLiteral("problema: %1").arg(problem));
    return problems.isEmpty() ? 0 : 1;
}
