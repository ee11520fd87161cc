/*
 * Runs pdftotext on a file and tidies what it prints, page by page and line by line.
 */
#include "tests/support/PdfText.h"

#include <QProcess>
#include <QStringList>

QString pdfText(const QString &file)
{
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "pdftotext failed: " + p.errorString() + QString::fromUtf8(p.readAllStandardError());
    QStringList pages =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).split('\f');
    // Pages and lines are split before simplified(), which would otherwise turn the form feeds and
    // line feeds into plain blanks.
    for (QString &page : pages) {
        QStringList lines = page.split('\n');
        for (QString &line : lines)
            line = line.simplified();
        page = lines.join('\n');
    }
    return pages.join('\f');
}
