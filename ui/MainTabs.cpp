/*
 * Holds one static table of the main window's tabs, each with its enum value, object name,
 * caption, optional longer caption, colour and the permission it needs, if any. The helpers look
 * up a tab by using its enum value as the index into this table, so the table order must match the
 * TMainTab order. From the table and a caller-supplied permission test they work out which tabs
 * are usable at start and while a view is sending.
 */
#include "ui/MainTabs.h"

namespace {

const QColor kAquamarine(0x7f, 0xff, 0xd4);
const QColor kSkyBlue(0x87, 0xce, 0xeb);
const QColor kBurlywood(0xde, 0xb8, 0x87);

} // namespace

const QList<TMainTabInfo>& MainTabs()
{
    static const QList<TMainTabInfo> tabs = {
        {tbDopisHromadne, "tbDopisHromadne", QStringLiteral("Hromadné odeslání"), {}, kAquamarine, oVelmora},
        {tbBrelkDodejka, "tbBrelkDodejka", QStringLiteral("Jednorázové podání"), {}, kAquamarine, oVelmora},
        {tbKosik, "tbKosik", QStringLiteral("Košík"), {}, kAquamarine, oVelmora},
        {tbBrelkPrehled, "tbBrelkPrehled", QStringLiteral("Přehled zásilek"), {}, kAquamarine, oVelmora},
        {tbHybrid, "tbHybrid", QStringLiteral("Hybridní pošta"), {}, kSkyBlue, oNovaZakazka},
        {tbHybFronta, "tbHybFronta", QStringLiteral("Hybridní pošta - fronta"), {}, kSkyBlue, oNovaZakazka},
        {tbKVARNPodani, "tbKVARNPodani", QStringLiteral("TESSK"),
         QStringLiteral("TESSK – hromadné konverzní zásilky"), kBurlywood, oKVARN},
        {tbKVARNPrehled, "tbKVARNPrehled", QStringLiteral("TESSK přehled"), {}, kBurlywood, oKVARN},
        {tbAktuality, "tbAktuality", QStringLiteral("Aktuality"), {}, QColor(), std::nullopt},
    };
    return tabs;
}

const TMainTabInfo& MainTabInfo(TMainTab tab)
{
    return MainTabs().at(int(tab));
}

bool TabGranted(TMainTab tab, const TPermissionTest& has)
{
    const auto& need = MainTabInfo(tab).need;
    // A tab with no required permission, such as tbAktuality, is granted whatever the test says.
    return !need || has(*need);
}

QList<bool> TabsEnabledAtStart(const TPermissionTest& has)
{
    QList<bool> enabled;
    for (const auto& t : MainTabs())
        enabled.append(TabGranted(t.tab, has));
    return enabled;
}

QList<bool> TabsEnabledAfter(TPagesStateSource source, TPagesState state, const TPermissionTest& has)
{
    QList<bool> enabled = TabsEnabledAtStart(has);
    // Any state other than pgUnlock disables every tab but one, and that tab keeps its
    // permission-based value, so a kept tab the user lacks stays off.
    if (state == pgUnlock)
        return enabled;
    // While one view sends, only its own tab stays usable.
    const TMainTab keep = source == psBasket ? tbKosik : tbHybFronta;
    // Comparing the index with the enum value again relies on the table being in enum order.
    for (int i = 0; i < enabled.size(); ++i)
        if (i != keep)
            enabled[i] = false;
    return enabled;
}
