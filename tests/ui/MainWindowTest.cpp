/*
 * Tests THlavni built with a TMainWindowRegistry holding probe views from RegisterProbes. It
 * covers which tabs a permission string shows, how sending locks and unlocks tabs, how activation
 * reaches views, the close prompt while synchronisation runs, the after-show reminder and news
 * refresh, the progress bar and the menu. Each test opens a TempInstall and logs in with a
 * permission string through LogIn before it builds the window. Registry callbacks stand in for
 * synchronisation, news refresh and menu handlers so the tests can count their calls.
 */
#include "tests/ui/UiFixture.h"

#include "ui/views/Aktuality.h"
#include "ui/views/ColorTabBar.h"
#include "ui/views/HtmlView.h"

#include <QAction>
#include <QProgressBar>
#include <QTabWidget>

using namespace kres::test;

namespace {

// Turns plain tab numbers into TMainTab values so the expected lists stay short.
QList<TMainTab> tabs(std::initializer_list<int> l)
{
    QList<TMainTab> out;
    for (int i : l)
        out.append(TMainTab(i));
    return out;
}

} // namespace

TEST(MainWindow, ShowsExactlyTheTabsThePermissionsGrant)
{
    struct Case
    {
        const char* opravneni;
        QList<TMainTab> shown;
        TMainTab current;
    };
    // Each character is a flag by position. Index 5 opens tabs 0 to 3, index 2 opens tabs 4 and 5,
    // index 7 opens tabs 6 and 7, and tab 8 shows in every case. "1010010" has only seven
    // characters, so index 7 is missing and the result is 0 to 5 plus 8.
    const Case cases[] = {
        {"11111111", tabs({0, 1, 2, 3, 4, 5, 6, 7, 8}), tbKosik},
        {"10000100", tabs({0, 1, 2, 3, 8}), tbKosik},
        {"10100000", tabs({4, 5, 8}), tbHybrid},
        {"10000001", tabs({6, 7, 8}), tbKVARNPodani},
        {"10100101", tabs({0, 1, 2, 3, 4, 5, 6, 7, 8}), tbKosik},
        {"1010010", tabs({0, 1, 2, 3, 4, 5, 8}), tbKosik}, // the conversion flag lies beyond the text
        {"10000010", tabs({8}), tbAktuality},              // position 7 grants nothing
        {"", tabs({8}), tbAktuality},
    };
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opravneni);
        // Each case gets a fresh registry and window, built after that case's LogIn.
        LogIn(*inst.dm, QString::fromLatin1(c.opravneni));
        TMainWindowRegistry reg;
        RegisterProbes(reg, AllWorkTabs());
        THlavni w(*inst.dm, sql, reg);
        EXPECT_EQ(w.windowTitle(), "Kresvolin");
        EXPECT_EQ(w.VisibleTabs(), c.shown);
        for (TMainTab t : c.shown)
            EXPECT_TRUE(w.TabEnabled(t)) << t;
        // The start tab is the basket when tabs 0 to 3 are granted, else the hybrid tab, else the
        // conversion submission tab, else the news tab.
        EXPECT_EQ(w.Tabs()->currentIndex(), int(c.current));
        // Letter views exist for everyone; hybrid and conversion views only when granted.
        EXPECT_NE(w.View(tbKosik), nullptr);
        EXPECT_EQ(w.View(tbHybrid) != nullptr, c.shown.contains(tbHybrid));
        EXPECT_EQ(w.View(tbKVARNPrehled) != nullptr, c.shown.contains(tbKVARNPrehled));
    }
}

TEST(MainWindow, ShowsOnlyTabsThatHoldAView)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    LogIn(*inst.dm, "11111111");
    TMainWindowRegistry reg;
    // Only two views are registered despite full permissions. Granted tabs without a view stay
    // hidden, and the news tab appears anyway.
    RegisterProbes(reg, {tbKosik, tbHybFronta});
    THlavni w(*inst.dm, sql, reg);
    EXPECT_EQ(w.VisibleTabs(), tabs({tbKosik, tbHybFronta, tbAktuality}));
    EXPECT_EQ(w.View(tbDopisHromadne), nullptr);
}

TEST(MainWindow, SendingLocksTheOtherTabsAndTheEndUnlocksOnlyGrantedOnes)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    LogIn(*inst.dm, "10100000");
    TMainWindowRegistry reg;
    RegisterProbes(reg, AllWorkTabs());
    THlavni w(*inst.dm, sql, reg);

    // Locking from the hybrid queue leaves only that tab enabled, and the news tab is locked with
    // the rest.
    w.SetPagesState(psHybridQueue, pgLock);
    EXPECT_TRUE(w.TabEnabled(tbHybFronta));
    EXPECT_FALSE(w.TabEnabled(tbHybrid));
    EXPECT_FALSE(w.TabEnabled(tbAktuality));

    // Unlocking enables the granted tabs again, the news tab among them, rather than every tab.
    w.SetPagesState(psHybridQueue, pgUnlock);
    EXPECT_TRUE(w.TabEnabled(tbHybrid));
    EXPECT_TRUE(w.TabEnabled(tbAktuality));
    EXPECT_FALSE(w.TabEnabled(tbKosik)) << "the letter tabs stay closed to a hybrid-only user";
    EXPECT_FALSE(w.TabVisible(tbKosik));
}

TEST(MainWindow, TabActivationReachesTheViewAndSwitchToBasketRefreshesIt)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    LogIn(*inst.dm, "10100100");
    TMainWindowRegistry reg;
    RegisterProbes(reg, AllWorkTabs());
    THlavni w(*inst.dm, sql, reg);
    auto* basket = dynamic_cast<TProbeView*>(w.View(tbKosik));
    auto* hybrid = dynamic_cast<TProbeView*>(w.View(tbHybrid));
    ASSERT_TRUE(basket && hybrid);
    EXPECT_EQ(basket->activated, 1) << "the start tab is activated once";

    // Switching to the hybrid tab counts exactly one activation of its view.
    w.Tabs()->setCurrentIndex(tbHybrid);
    EXPECT_EQ(hybrid->activated, 1);
    // SwitchToBasket activates the basket view whether or not it is already current, so the count
    // goes 1, 2, 3.
    w.SwitchToBasket();
    EXPECT_EQ(w.Tabs()->currentIndex(), int(tbKosik));
    EXPECT_EQ(basket->activated, 2);
    w.SwitchToBasket(); // already there: refreshed all the same
    EXPECT_EQ(basket->activated, 3);
}

TEST(MainWindow, CloseAsksWhileSynchronisationRuns)
{
    // Runs once declining and once accepting the prompt, each time with a new installation.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        TempInstall inst;
        TSqlDataModule& sql = inst.Open();
        LogIn(*inst.dm, "10000100");
        // On a confirmed close the .bmp and the upper-case .JPG are removed, while the .pdf is
        // kept.
        for (const char* f : {"nahled.bmp", "strana1.JPG", "zasilka.pdf"})
            WriteFile(inst.dm->TmpDir() + f, "x");

        bool running = true;
        int stopped = 0;
        TMainWindowRegistry reg;
        RegisterProbes(reg, AllWorkTabs());
        // The running lambda reports synchronisation as busy until the stop lambda clears it and
        // counts the stop in stopped.
        reg.SetSynchronisation([&running]() { return running; }, [&]() { ++stopped, running = false; });
        THlavni w(*inst.dm, sql, reg);
        w.show();
        auto* basket = dynamic_cast<TProbeView*>(w.View(tbKosik));

        // TBoxAnswerer clicks the given button on the message box and records its title and text
        // for the checks below.
        TBoxAnswerer answerer(answer);
        w.close();
        ASSERT_EQ(answerer.titles, QStringList{"Synchronizace dat"});
        EXPECT_EQ(answerer.texts.value(0),
                  "Stále probíhá synchronizace dat. Přejete si přerušit synchronizaci a ukončit aplikaci?");
        const bool closed = answer == QMessageBox::Yes;
        // Declining keeps the window open, with no stop, no closing call on the views and no files
        // removed.
        EXPECT_EQ(w.isVisible(), !closed);
        EXPECT_EQ(stopped, closed ? 1 : 0);
        EXPECT_EQ(basket->closing, closed ? 1 : 0);
        EXPECT_EQ(QFile::exists(inst.dm->TmpDir() + "nahled.bmp"), !closed);
        EXPECT_EQ(QFile::exists(inst.dm->TmpDir() + "strana1.JPG"), !closed);
        EXPECT_TRUE(QFile::exists(inst.dm->TmpDir() + "zasilka.pdf"));
        if (!closed) {
            // Once synchronisation has ended, the second close hides the window.
            running = false;
            w.close();
            EXPECT_FALSE(w.isVisible());
        }
    }
}

TEST(MainWindow, AfterStartRemindsOfTheBasketAndFetchesNewsByDatabaseVersion)
{
    struct Case
    {
        const char* version;
        bool news;
    };
    // A 1_49 database gets no news refresh and a 1_90 one does. The update check added with
    // AddAfterShow runs in both.
    for (const Case c : {Case{"1_49", false}, Case{"1_90", true}}) {
        SCOPED_TRACE(c.version);
        TempInstall inst{QString::fromLatin1(c.version)};
        TSqlDataModule& sql = inst.Open();
        LogIn(*inst.dm, "10000100");
        int refreshed = 0;
        QList<QString> order;
        TMainWindowRegistry reg;
        RegisterProbes(reg, AllWorkTabs());
        reg.AddAfterShow([&order](THlavni&) { order << "update check"; });
        reg.SetNewsRefresh([&refreshed](THlavni& m) {
            ++refreshed;
            // Marks the news as changed, which is what colours the news tab.
            m.MarkNewsChanged(true);
        });
        THlavni w(*inst.dm, sql, reg);
        // An unsent item in the basket is what brings up the reminder box after show.
        dynamic_cast<TProbeView*>(w.View(tbKosik))->unsent = true;

        bool done = false;
        // Waiting for AfterShowDone makes sure all the after-show steps have run before the
        // checks.
        QObject::connect(&w, &THlavni::AfterShowDone, [&]() { done = true; });
        TBoxAnswerer answerer(QMessageBox::Ok);
        w.show();
        ASSERT_TRUE(WaitFor([&]() { return done; }));
        EXPECT_EQ(order, QList<QString>{"update check"});
        EXPECT_EQ(answerer.texts, QStringList{"Pozor, máte v košíku neodeslané zásilky."});
        EXPECT_EQ(answerer.titles, QStringList{"Kresvolin"});
        EXPECT_EQ(refreshed, c.news ? 1 : 0);
        if (c.news) {
            // Unseen news colour the tab 0xffee58. Making the tab current clears its colour to an
            // invalid QColor.
            EXPECT_EQ(w.TabBar()->TabColour(tbAktuality), QColor(0xff, 0xee, 0x58));
            w.Tabs()->setCurrentIndex(tbAktuality);
            EXPECT_FALSE(w.TabBar()->TabColour(tbAktuality).isValid()) << "seen news are no longer marked";
        }
        // Hidden, then given 50 ms of event processing to show that no second reminder arrives
        // later.
        w.hide();
        WaitFor([] { return false; }, 50);
        EXPECT_EQ(answerer.texts.size(), 1) << "the reminder comes once";
    }
}

TEST(MainWindow, SendingViewsDriveTheProgressDisplay)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    LogIn(*inst.dm, "10000100");
    // An empty registry, because the progress display belongs to the window itself and not to any
    // view.
    THlavni w(*inst.dm, sql, TMainWindowRegistry{});
    w.show();
    QProgressBar* bar = w.ProgressDisplay();
    EXPECT_FALSE(bar->isVisible());
    w.SetTaskBarState(tsbIndeterminate);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 0) << "busy";
    w.SetTaskBarMax(40);
    w.SetTaskBarPosition(10);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->value(), 10);
    w.SetTaskBarState(tsbError);
    // The error state colours the bar through its style sheet.
    EXPECT_TRUE(bar->styleSheet().contains("#d32f2f"));
    w.SetTaskBarState(tsbNone);
    EXPECT_FALSE(bar->isVisible());
}

TEST(MainWindow, MenuOffersItsOwnActionsAndTheRegisteredOnes)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    LogIn(*inst.dm, "10000100");
    int settings = 0;
    TMainWindowRegistry reg;
    // Only the settings entry gets a handler. Entries without one still exist but are disabled.
    reg.SetAction(maNastaveni, [&settings](THlavni&) { ++settings; });
    THlavni w(*inst.dm, sql, reg);
    for (const char* path : {"Aplikace/Konec", "Nastavení", "Nápověda/O Programu", "Nápověda/Příručka v PDF",
                             "Nápověda/Popis změn"})
        EXPECT_NE(w.MenuAction(QString::fromUtf8(path)), nullptr) << path;
    ASSERT_NE(w.MenuAction("Adresář/Adresáti"), nullptr) << "the menu is the same for every build";
    EXPECT_FALSE(w.MenuAction("Adresář/Adresáti")->isEnabled()) << "but inert without a handler";
    w.MenuAction("Nastavení")->trigger();
    EXPECT_EQ(settings, 1);

    // The manual is missing in a fresh installation: the user is told so.
    TBoxAnswerer answerer(QMessageBox::Ok);
    w.MenuAction("Nápověda/Příručka v PDF")->trigger();
    EXPECT_EQ(answerer.titles, QStringList{"Varování"});
}

TEST(MainWindow, NewsTabShowsTheStoredNewsWhenActivated)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    ASSERT_EQ(sql.zapisDoDB(QStringLiteral("DELETE FROM aktuality")), 0);
    LogIn(*inst.dm, "10000100");
    TMainWindowRegistry reg;
    RegisterProbes(reg, {tbKosik});
    THlavni w(*inst.dm, sql, reg);
    w.Tabs()->setCurrentIndex(tbAktuality);
    EXPECT_FALSE(w.Aktuality()->ViewState()) << "no news yet: nothing shown";

    ASSERT_EQ(sql.zapisDoDB(
                  QStringLiteral("INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) VALUES "
                                 "(7,10,'a','2025-02-10 08:00:00','Nová verze programu je k dispozici.')")),
              0);
    // Leaving the tab and coming back activates it again, and this time the stored row is loaded.
    w.Tabs()->setCurrentIndex(tbKosik);
    w.Tabs()->setCurrentIndex(tbAktuality);
    ASSERT_TRUE(w.Aktuality()->ViewState());
    EXPECT_TRUE(w.Aktuality()->Browser()->toPlainText().contains("Nová verze programu je k dispozici."));

    // Later activations keep the page as it is.
    ASSERT_EQ(sql.zapisDoDB(QStringLiteral("UPDATE aktuality SET text = 'Změněno'")), 0);
    w.Tabs()->setCurrentIndex(tbKosik);
    w.Tabs()->setCurrentIndex(tbAktuality);
    EXPECT_FALSE(w.Aktuality()->Browser()->toPlainText().contains("Změněno"));
}
