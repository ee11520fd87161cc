#pragma once

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// A package folder of its own for a test: copies of the given package files, under their own names.
class PackageFolder {
public:
    explicit PackageFolder(std::initializer_list<const char *> packageFiles)
    {
        for (const char *file : packageFiles)
            QFile::copy(QString::fromUtf8(file), dir.filePath(QFileInfo(QString::fromUtf8(file)).fileName()));
    }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
    // Writes `text` into the named file of the folder, replacing what it held.
    void write(const QString &name, const QByteArray &text) const
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }

private:
    QTemporaryDir dir;
};
