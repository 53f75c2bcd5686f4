#pragma once
// What the main window hosts: the working view of each tab, the handlers of
// the menu actions other parts of the program provide, and a few hooks of the
// start and the close. main() fills one registry; each addition is one call:
//
//     reg.SetTabView(tbKosik, [](THlavni& m, QWidget* tab) {
//         return TKosik::CreateAsSubform(&m, tab, m.Sql());
//     });
//     reg.SetAction(maNastaveni, [](THlavni& m) { TNastaveni dlg(m.Dat(), m.Sql(), &m); dlg.exec(); });
#include "ui/MainTabs.h"

#include <QMap>

#include <functional>

class QWidget;
class THlavni;

// Menu entries whose work lives elsewhere; "Konec", "O Programu", "Příručka
// v PDF" and "Popis změn" are the window's own.
enum TMainAction
{
    maOdesilatele,   // "Adresář" -> "Odesílatelé"
    maAdresati,      // "Adresář" -> "Adresáti"
    maNastaveni,     // "Nastavení"
    maAktualizace,   // "Nápověda" -> "Aktualizace"
    maNahlasitChybu, // "Nápověda" -> "Nahlásit chybu"
    maDiagnostika,   // "Nápověda" -> "Odeslat diagnostické data"
};

// Creates the view inside `tab` (see EmbedAsSubform) and binds its events to
// the window (THlavni::SetTaskBarState, SetPagesState, SwitchToBasket ...).
// A view that also derives from TSubform gets its hooks called.
using TTabViewFactory = std::function<QWidget*(THlavni& main, QWidget* tab)>;
using TMainActionHandler = std::function<void(THlavni& main)>;
using TMainHook = std::function<void(THlavni& main)>;

struct TMainWindowRegistry
{
    void SetTabView(TMainTab tab, TTabViewFactory factory) { tabViews[tab] = std::move(factory); }
    void SetAction(TMainAction action, TMainActionHandler handler) { actions[action] = std::move(handler); }
    // After the window is first shown, before the basket reminder (the update check).
    void AddAfterShow(TMainHook hook) { afterShow.append(std::move(hook)); }
    // Status synchronisation asked about when the window closes.
    void SetSynchronisation(std::function<bool()> running, std::function<void()> stopAll)
    {
        synchRunning = std::move(running);
        synchStopAll = std::move(stopAll);
    }
    // True while an update is being installed: the window closes without questions.
    void SetUpdateInstalling(std::function<bool()> installing) { updateInstalling = std::move(installing); }
    // Starts the news download after start (database version 1_50 and newer);
    // its result goes to THlavni::MarkNewsChanged. THlavni::StartNewsDownload
    // is the program's own.
    void SetNewsRefresh(TMainHook start) { newsRefresh = std::move(start); }

    QMap<TMainTab, TTabViewFactory> tabViews;
    QMap<TMainAction, TMainActionHandler> actions;
    QList<TMainHook> afterShow;
    std::function<bool()> synchRunning;
    std::function<void()> synchStopAll;
    std::function<bool()> updateInstalling;
    TMainHook newsRefresh;
};
