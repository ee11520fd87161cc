// The package unit: what the host loads. Entry points are thin wrappers: no exception crosses
// them; an error is handed to the host's general error display (the silent abort shows nothing).

#include "Cli_qmv31500.h"
#include "Cli_qmv31510.h"
#include "HandlerGuard.h"
#include "LanguageModule.h"
#include "PackageInfo.h"
#include "PackageLifecycle.h"

#include <QLocale>
#include <dlfcn.h>

namespace {

// Array order is start order: the report unit starts before the approval unit and stops after it.
const PackageUnitInfo units[] = {
    {"Cli_qmv31510", report::initializeUnit, report::finalizeUnit},
    {"Cli_qmv31500", approval::initializeUnit, approval::finalizeUnit},
};
const PackageInfoTable table = {int(std::size(units)), units};

package::PackageLifecycle &lifecycle()
{
    // Built on the first call, over a table that lives as long as the library.
    static package::PackageLifecycle instance(table);
    return instance;
}

package::LanguageModule languageModule;

QString ownFile()
{
    Dl_info info{};
    // Looking up an address inside this library gives the path it was loaded from.
    if (dladdr(reinterpret_cast<void *>(&ownFile), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return {};
}

// Runs while the library is being loaded, before the host can look up an entry point.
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

// Default visibility exports the symbol even in a build that hides symbols, and C linkage keeps
// its name plain for lookup by name.
__attribute__((visibility("default"))) void IniProc()
{
    ui::guarded(approval::iniProc);
}
__attribute__((visibility("default"))) void CriaLibCardFilial()
{
    ui::guarded(approval::criaLibCardFilial);
}
__attribute__((visibility("default"))) void CriaMatAprovCard()
{
    ui::guarded(report::criaMatAprovCard);
}

__attribute__((visibility("default"))) void Initialize()
{
    ui::guarded([] { lifecycle().initialize(); });
}
__attribute__((visibility("default"))) void Finalize()
{
    ui::guarded([] { lifecycle().finalize(); });
}
__attribute__((visibility("default"))) const PackageInfoTable *GetPackageInfoTable()
{
    // The pointer refers to static data of this library, so it is valid only while the library
    // stays loaded.
    return &table;
}
}
