#pragma once

#include <QString>
#include <QVector>

// The screens the host can open: code, menu caption, the package that holds the screen and the
// entry point that opens it.
struct ScreenEntry {
    QString code;
    QString caption;
    QString packageFile;
    QString entryPoint;
};

const QVector<ScreenEntry> &screenCatalog();
const ScreenEntry *findScreen(const QString &code);
