/*
 * Holds the program's single table of cross-subsystem calls together with the checks made over it.
 * One macro list names the calls and is expanded three times: to count them at compile time, to
 * name the ones that are still empty, and to pair each name with the type of its target. Calls
 * that found no target are counted apart from the table, in a process-wide counter.
 */
#include "startup/Services.h"

#include <QtDebug>

#include <atomic>

// The table is built on the first call with its members empty. Callers share this one object, so a
// replaced call takes effect for everyone at once.
Services& Svc()
{
    static Services services;
    return services;
}

// Every call of the structure: a call added there and not here stops the build at the size check.
#define OSL_SERVICES(X)                                                                                           \
    X(EndEditSpc) X(EndEditSpcP) X(ReplaceSpcPartMnf) X(GetListMU) X(DeleteSpcRecords) X(AddKitToSpc)            \
    X(MultyInsertPKIR) X(ShowComposit) X(ChooseReplacementRow) X(D28GetIDforPaste) X(D28GetIDforPasteID)        \
    X(FillLVBom) X(FindUse) X(GetFCD) X(AddExtID) X(DeleteExtIDHolder) X(SetTechData) X(SetTechDataSpcMC)           \
    X(GenerateVP) X(AssmNormSpec) X(AssmTree) X(NormTree) X(ShowMainWindow) X(OpenAssmTree) X(MainWindowLoaded) \
    X(RaiseMainWindow) X(AddTreeSubAssm) X(RemoveTreeSubAssm) X(MainSpcID) X(RefreshMainSpcLine)                 \
    X(UncheckHistoryMenu) X(SetTaskPanelVisible) X(SpcTaskPanel) X(MainTree) X(MainTreeMode) X(EditStamped)      \
    X(CancelDrag) X(PopupListMenu) X(ShowListContextMenu) X(ChooseExecutions) X(MsgDialogDriver) X(PreVPDriver)  \
    X(D28HistoryReload)

namespace {
// Each listed name becomes +1, so a list of three names would expand to 0 +1 +1 +1 = 3.
#define OSL_COUNT(Name) +1
constexpr int kServiceCount = 0 OSL_SERVICES(OSL_COUNT);
#undef OSL_COUNT
// Each member is a std::function, and they are all the same size whatever the signature.
static_assert(sizeof(Services) == kServiceCount * sizeof(std::function<void()>),
              "a call of Services is missing from OSL_SERVICES");

std::atomic<int> s_faults{0};
} // namespace

QStringList UnsetServices(const Services& S)
{
    QStringList unset;
// An empty std::function tests as false; the names come out in the order of the list.
#define OSL_CHECK(Name)                                                                                           \
    if (!S.Name)                                                                                                   \
        unset << QStringLiteral(#Name);
    OSL_SERVICES(OSL_CHECK)
#undef OSL_CHECK
    return unset;
}

QStringList ServiceTargets(const Services& S)
{
    QStringList targets;
// An empty call reports the type void and so still gets its entry. The spelling of type names
// depends on the compiler, so compare only lists made by the same build.
#define OSL_TARGET(Name) targets << QStringLiteral(#Name " ") + QLatin1String(S.Name.target_type().name());
    OSL_SERVICES(OSL_TARGET)
#undef OSL_TARGET
    return targets;
}

void ServiceFault(const char* Call)
{
    ++s_faults;
    qCritical("Svc().%s: nothing to go to", Call);
}

int ServiceFaults() { return s_faults.load(); }
