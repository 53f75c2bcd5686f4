#pragma once
// The tabs of the main window: their order, captions, colours and the
// permission each needs, plus which tabs stay usable while a view sends.
#include "core/AppTypes.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

enum TMainTab
{
    tbDopisHromadne,
    tbBrelkDodejka,
    tbKosik,
    tbBrelkPrehled,
    tbHybrid,
    tbHybFronta,
    tbKVARNPodani,
    tbKVARNPrehled,
    tbAktuality,
};
inline constexpr int kMainTabCount = tbAktuality + 1;

struct TMainTabInfo
{
    TMainTab tab;
    const char* name; // object name of the tab page
    QString caption;
    QString hint;                   // tool tip, empty for none
    QColor colour;                  // invalid: the style's own
    std::optional<TOpravneni> need; // none: every user
};

// Every tab in display order.
const QList<TMainTabInfo>& MainTabs();
const TMainTabInfo& MainTabInfo(TMainTab tab);

using TPermissionTest = std::function<bool(TOpravneni)>;

// Tabs the user's permissions grant (the news tab always).
bool TabGranted(TMainTab tab, const TPermissionTest& has);

// Who reported a page state: the basket or the hybrid queue.
enum TPagesStateSource
{
    psBasket,
    psHybridQueue
};

// Enabled state of every tab after a sender reports `state`. Only granted tabs
// are ever enabled, so ending a run cannot open tabs the user may not use.
QList<bool> TabsEnabledAfter(TPagesStateSource source, TPagesState state, const TPermissionTest& has);

// Enabled state of every tab right after the window is built.
QList<bool> TabsEnabledAtStart(const TPermissionTest& has);
