// The package unit of the restrictions screen: its unit, the screen it offers and its entry
// point. The screen is opened with parameters only (from the approval screen, through LoadBPL);
// the entry is a thin wrapper: no exception crosses it, an error goes to the host's general
// error display.

#include "host/PackageInfo.h"
#include "platform/ui/HandlerGuard.h"
#include "restrictions/Cli_qmv28146.h"

namespace {

const PackageUnitInfo units[] = {
    {"Cli_qmv28146", restrictions::initializeUnit, restrictions::finalizeUnit},
};
const PackageScreenInfo screens[] = {
    {"QMV28146", "Restrições Contratuais do Cardápio", nullptr, "IniProcParam"},
};
const PackageInfoTable table = {int(std::size(units)), units, int(std::size(screens)), screens};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void IniProcParam(const QVariant *parameters)
{
    ui::guarded([&] { restrictions::iniProc(*parameters); });
}
__attribute__((visibility("default"))) const PackageInfoTable *GetPackageInfoTable()
{
    return &table;
}
}
