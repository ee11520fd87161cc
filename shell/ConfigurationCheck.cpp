/*
 * Runs through everything the session's settings point to and prints what it finds. Problems are
 * collected in one list rather than ending the run, so a single pass reports them all: first the
 * CA file, then the two folders, the packages and the report definitions. The helpers return an
 * empty result for "nothing wrong", and the exit code depends only on whether the list is empty at
 * the end.
 */
#include "shell/ConfigurationCheck.h"

#include "platform/settings/FileProblems.h"
#include "platform/ui/HandlerGuard.h"
#include "reporting/ReportDefinition.h"
#include "shell/PackageLoader.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

static void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
}

// The CA file the login needs, unless plain text was asked for.
static QStringList caFileProblems(const SessionSettings &session)
{
    // Without TLS the CA file is not used, so even a configured one that cannot be read is not
    // reported.
    if (session.insecure)
        return {};
    if (session.caFile.isEmpty())
        return {QStringLiteral("O arquivo de CA do servidor não foi configurado ([server] caFile ou --ca-file); "
                               "use --insecure apenas com um servidor nesta máquina, sem TLS.")};
    if (const QString why = settings::whyUnreadable(session.caFile); !why.isEmpty())
        return {QStringLiteral("O arquivo de CA %1 não pode ser lido: %2.").arg(session.caFile, why)};
    QFile f(session.caFile);
    f.open(QIODevice::ReadOnly);
    // Looks only for the PEM header; the certificate itself is not parsed. A DER file, which is
    // binary, is therefore reported here although it can be read.
    if (!f.readAll().contains("-----BEGIN CERTIFICATE-----"))
        return {QStringLiteral("O arquivo de CA %1 não tem nenhum certificado no formato PEM.").arg(session.caFile)};
    return {};
}

static QString folderProblem(const QString &what, const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("A pasta %1 %2 não existe.").arg(what, folder);
    if (!info.isDir())
        return QStringLiteral("A pasta %1 %2 não é uma pasta.").arg(what, folder);
    return {};
}

int checkConfiguration(const SessionSettings &session)
{
    for (const QString &line : session.configReport)
        print(line);
    QStringList problems = caFileProblems(session);
    // folderProblem answers with an empty string for a usable folder, and those answers are
    // dropped so that they don't count as problems.
    for (const QString &problem : {folderProblem(QStringLiteral("de pacotes"), session.packageFolder),
                                   folderProblem(QStringLiteral("de relatórios"), session.reportsFolder)})
        if (!problem.isEmpty())
            problems << problem;

    const PackageLoader packages(session.packageFolder);
    for (const PackageLoader::Screen &screen : packages.screens())
        print(
            QStringLiteral("tela %1: %2 (%3)").arg(screen.info.code, screen.info.caption, screen.package->fileName()));
    problems << packages.problems();

    const QDir reports(session.reportsFolder);
    for (const QString &file : reports.entryList({QStringLiteral("*.report")}, QDir::Files, QDir::Name)) {
        // The try is inside the loop so that one bad definition becomes a problem line and the
        // remaining files are still read.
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
