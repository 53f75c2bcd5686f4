/*
 * Registers every tab view and menu action of this build in a TMainWindowRegistry, then builds the
 * main window from that registry after a login. RegisterViews only stores callbacks that take
 * THlavni&. The window calls them later, so each one reads Dat(), Sql() and Registry() from the
 * live window. CreateMainWindow fills a local registry, adds the synchronisation hooks, moves the
 * registry into THlavni and then gives the synchronisation module to the window as its Qt parent.
 */
#include "app/AppViews.h"

#include "addresses/views/AddressBooks.h"
#include "conversion/SynchDataModule.h"
#include "conversion/views/KVARNPodani.h"
#include "conversion/views/KVARNPrehled.h"
#include "core/AppInfo.h"
#include "diagnostics/views/ExceptionDialogMail.h"
#include "diagnostics/views/FrmDiagSend.h"
#include "hybrid/views/HybFronta.h"
#include "hybrid/views/HybridniPosta.h"
#include "letters/views/BrelkJednorazove.h"
#include "letters/views/BrelkPrehled.h"
#include "letters/views/DopisHromadne.h"
#include "letters/views/Kosik.h"
#include "ui/views/FileDialogs.h"
#include "ui/views/Hlavni.h"
#include "ui/views/Nastaveni.h"
#include "update/views/UpdateCheck.h"

namespace {

// The update dialog stops the status synchronisation the window runs before the program ends.
TUpdateHooks updateHooks(THlavni& m)
{
    // Read from the window's registry when the hook runs, not when it is registered, so the copies
    // include the callbacks that SetSynchronisation stores after RegisterViews returns.
    TUpdateHooks hooks;
    hooks.synchRunning = m.Registry().synchRunning;
    hooks.synchStopAll = m.Registry().synchStopAll;
    return hooks;
}

} // namespace

void RegisterViews(TMainWindowRegistry& reg, kres::kvarn::TSynchDataModule* synch)
{
    reg.SetNewsRefresh(&THlavni::StartNewsDownload);

    reg.SetAction(maAdresati, [](THlavni& m) { kres::addr::OpenRecipientBook(&m, m.Dat(), m.Sql()); });
    reg.SetAction(maOdesilatele, [](THlavni& m) { kres::addr::OpenSenderBook(&m, m.Dat(), m.Sql()); });
    // A modal dialog on the stack with the window as parent; it is destroyed when exec() returns.
    reg.SetAction(maNastaveni, [](THlavni& m) {
        TNastaveni dlg(m.Dat(), m.Sql(), &m);
        dlg.exec();
    });
    reg.SetAction(maNahlasitChybu, [](THlavni& m) {
        kres::diag::ReportErrorByMail(m.Dat(), kres::app::ErrorReportSubject());
    });
    reg.SetAction(maDiagnostika, [](THlavni& m) {
        TFrmDiagSend dlg(m.Dat(), m.Sql(), &m);
        dlg.exec();
    });

    // The menu action and the after-show check each get their own copy of the same two
    // synchronisation callbacks.
    reg.SetAction(maAktualizace, [](THlavni& m) { TUpdateCheck::Offer(&m, m.Dat(), updateHooks(m)); });
    reg.AddAfterShow([](THlavni& m) { TUpdateCheck::StartAfterShow(&m, m.Dat(), updateHooks(m)); });
    reg.SetUpdateInstalling(&TAktualizace::Installing);

    // Each tab factory builds its view inside the given tab page and returns it; through
    // fOnSwitchPage the bulk-letter view can make the window switch to the basket.
    reg.SetTabView(tbDopisHromadne, [](THlavni& m, QWidget* tab) {
        auto* v = TDopisHromadne::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
        v->initTypVyplatneho();
        QObject::connect(v, &TDopisHromadne::fOnSwitchPage, &m, &THlavni::SwitchToBasket);
        return v;
    });
    reg.SetTabView(tbBrelkDodejka, [](THlavni& m, QWidget* tab) {
        auto* v = TBrelkJednorazove::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
        v->initTypVyplatneho();
        return v;
    });
    reg.SetTabView(tbHybrid, [](THlavni& m, QWidget* tab) {
        return THybridniPosta::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
    });
    // The taskbar signals go straight to the window's slots. The state change needs a lambda,
    // because SetPagesState also takes the page (here psHybridQueue), while the basket view below
    // emits both values itself.
    reg.SetTabView(tbHybFronta, [](THlavni& m, QWidget* tab) {
        THybFronta* v = THybFronta::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
        QObject::connect(v, &THybFronta::TaskBarMaxProgress, &m, &THlavni::SetTaskBarMax);
        QObject::connect(v, &THybFronta::TaskBarProgress, &m, &THlavni::SetTaskBarPosition);
        QObject::connect(v, &THybFronta::TaskBarState, &m, &THlavni::SetTaskBarState);
        QObject::connect(v, &THybFronta::OnStateChange, &m,
                         [&m, v] { m.SetPagesState(psHybridQueue, v->State()); });
        return v;
    });
    reg.SetTabView(tbKVARNPodani, [](THlavni& m, QWidget* tab) {
        return TKVARNPodani::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
    });
    // Only this view gets the synchronisation module; the pointer is copied into the lambda and is
    // null when RegisterViews is called without it.
    reg.SetTabView(tbKVARNPrehled, [synch](THlavni& m, QWidget* tab) {
        return TKVARNPrehled::CreateAsSubform(&m, tab, m.Dat(), m.Sql(), synch);
    });

    reg.SetTabView(tbBrelkPrehled, [](THlavni& m, QWidget* tab) {
        return TBrelkPrehled::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
    });

    reg.SetTabView(tbKosik, [](THlavni& m, QWidget* tab) {
        auto* v = TKosik::CreateAsSubform(&m, tab, m.Dat(), m.Sql());
        QObject::connect(v, &TKosik::fOnStateChange, &m, &THlavni::SetPagesState);
        QObject::connect(v, &TKosik::fTaskBarState, &m, &THlavni::SetTaskBarState);
        QObject::connect(v, &TKosik::fTaskBarMaxProgress, &m, &THlavni::SetTaskBarMax);
        QObject::connect(v, &TKosik::fTaskBarProgress, &m, &THlavni::SetTaskBarPosition);
        return v;
    });
}

QMainWindow* CreateMainWindow(TDatModule& dm, TSqlDataModule& sql)
{
    // From here on an error no code handled shows the error report.
    kres::diag::InstallExceptionDialog();
    TFileDialogs::SetInstallation(dm);
    // Modules made only after a login (synchronisation, reports) are made
    // here and owned by the window.
    auto* synch = new kres::kvarn::TSynchDataModule(dm, sql);
    TMainWindowRegistry registry;
    RegisterViews(registry, synch);
    registry.SetSynchronisation([synch] { return synch->GetSynchCount() > 0; },
                                [synch] { synch->StopAllSynch(); });
    // The registry is moved in, so all registration has to happen before this line.
    auto* window = new THlavni(dm, sql, std::move(registry));
    synch->setParent(window);
    return window;
}
