// The package unit of the approval and report screens: its units, the screen it offers and its
// entry points. Entry points are thin wrappers: no exception crosses them; an error is handed to
// the host's general error display (the silent abort shows nothing).

#include "approval/Cli_qmv31500.h"
#include "host/PackageInfo.h"
#include "platform/ui/HandlerGuard.h"
#include "report/Cli_qmv31510.h"

namespace {

const PackageUnitInfo units[] = {
    {"Cli_qmv31510", report::initializeUnit, report::finalizeUnit},
    {"Cli_qmv31500", approval::initializeUnit, approval::finalizeUnit},
};
const PackageScreenInfo screens[] = {
    {"QMV31500", "Aprovação do Cardápio pela Matriz", "IniProc", nullptr},
};
const PackageInfoTable table = {int(std::size(units)), units, int(std::size(screens)), screens};

} // namespace

extern "C" {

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
__attribute__((visibility("default"))) const PackageInfoTable *GetPackageInfoTable()
{
    return &table;
}
}
