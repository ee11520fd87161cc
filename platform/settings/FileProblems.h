#pragma once

#include <QFileDevice>
#include <QString>

namespace settings {

// Why a file cannot be used, in the product's own Portuguese words: the system's texts
// ("No such file or directory") are English, and the person who reads them has to act on them.

// Why `path` cannot be read: it does not exist, is a folder, or may not be read by this user.
QString whyUnreadable(const QString &path);
// Why nothing can be created in `folder`: it does not exist, is not a folder, or may not be
// written by this user. Empty when a file can be made there (one is made and removed to know).
QString whyFolderUnwritable(const QString &folder);
// Why `file` failed to open for writing or to write, from its error and where it is.
QString whyUnwritable(const QFileDevice &file);

} // namespace settings
