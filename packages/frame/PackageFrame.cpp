// The loader's side of a screen package. The package defines GetPackageInfoTable; this file gives
// it Initialize and Finalize over that table and maps its language resource module while the
// package file is loaded. No exception crosses these functions.

#include "host/PackageInfo.h"
#include "packages/frame/LanguageModule.h"
#include "packages/frame/PackageLifecycle.h"
#include "platform/ui/HandlerGuard.h"

#include <QLocale>
#include <QString>
#include <dlfcn.h>

extern "C" const PackageInfoTable *GetPackageInfoTable();

namespace {

package::PackageLifecycle &lifecycle()
{
    static package::PackageLifecycle instance(*GetPackageInfoTable());
    return instance;
}

package::LanguageModule languageModule;

QString ownFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFile), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return {};
}

__attribute__((constructor)) void attachPackage()
{
    languageModule.attach(ownFile(), QLocale::system().name());
}

__attribute__((destructor)) void detachPackage()
{
    languageModule.detach();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool Initialize(QString *error)
{
    try {
        lifecycle().initialize();
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = ui::errorText(e);
    } catch (...) {
        if (error)
            *error = QStringLiteral("Erro inesperado na partida do pacote.");
    }
    return false;
}

__attribute__((visibility("default"))) void Finalize()
{
    ui::guarded([] { lifecycle().finalize(); });
}
}
