#pragma once

#include <QString>

namespace package {

// The language resource module of a package: a Qt resource file beside the package file, named
// after it and the user's locale ("libqmv31500.pt_BR.rcc", else "libqmv31500.pt.rcc"). When one
// exists its files are mapped under ":/lang", where the screens look first for their layouts and
// message tables.
class LanguageModule {
public:
    // Looks for the module beside `packageFile` for `locale` (as "pt_BR") and maps it.
    void attach(const QString &packageFile, const QString &locale);
    void detach();
    const QString &file() const { return file_; }

private:
    QString file_;
};

} // namespace package
