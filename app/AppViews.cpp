#include "app/AppViews.h"

#include "ui/Hlavni.h"

void RegisterViews(TMainWindowRegistry& reg)
{
    reg.SetNewsRefresh(&THlavni::StartNewsDownload);

    // Tabs: reg.SetTabView(tbKosik, [](THlavni& m, QWidget* tab) { return ...CreateAsSubform(&m, tab, ...);
    // }); Menu: reg.SetAction(maAdresati, [](THlavni& m) { ... }); After start: reg.AddAfterShow(...) for the
    // update check. Close: reg.SetSynchronisation(running, stopAll), reg.SetUpdateInstalling(...).
}
