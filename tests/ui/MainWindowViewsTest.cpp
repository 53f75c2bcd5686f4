// The main window as the program builds it after login, with every real view:
// each permission set opens exactly its tabs and each of them shows its view,
// sending locks the other tabs, and every menu entry does its work.
#include "app/AppViews.h"
#include "core/AppInfo.h"
#include "letters/views/DopisHromadne.h"
#include "letters/views/Kosik.h"
#include "pdf/PdfInfo.h"
#include "tests/ui/UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QTabWidget>
#include <QUrl>

#include <memory>

using namespace kres::test;

namespace {

// Stands in for the desktop's handlers of documents and mail.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs handed to QDesktopServices, in the order they were opened.
    QList<QUrl> opened;
public Q_SLOTS:
    // The slot's name must match the "open" passed to setUrlHandler, because Qt invokes the
    // handler by that name.
    void open(const QUrl& url) { opened << url; }
};

// Closes every modal window that opens and records which it was.
class ModalCloser
{
public:
    ModalCloser()
    {
        // Polls every 20 ms, so a modal window opened by a triggered action is handled while that
        // window's own event loop runs.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            // Records the class name and the title, so each case can be matched by prefix.
            seen << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" ") +
                        w->windowTitle();
            // A message box is answered Ok if it offers Ok and No otherwise. Any other dialog is
            // rejected.
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(box->standardButtons().testFlag(QMessageBox::Ok) ? QMessageBox::Ok
                                                                             : QMessageBox::No)
                    ->click();
            else if (auto* dlg = qobject_cast<QDialog*>(w))
                dlg->reject();
        });
        m_timer.start();
    }
    QStringList seen;

private:
    QTimer m_timer;
};

std::unique_ptr<THlavni> MainWindow(TDatModule& dm, TSqlDataModule& sql)
{
    // qobject_cast gives null if the created window is not a THlavni, and ASSERT_TRUE(w) in the
    // tests stops on that.
    auto* w = qobject_cast<THlavni*>(CreateMainWindow(dm, sql));
    return std::unique_ptr<THlavni>(w);
}

// The expected view class for each tab, indexed by tab number, with kMainTabCount entries.
const char* const kViewClass[kMainTabCount] = {
    "TDopisHromadne", "TBrelkJednorazove", "TKosik",        "TBrelkPrehled", "THybridniPosta",
    "THybFronta",     "TKVARNPodani",      "TKVARNPrehled", "TAktuality",
};

} // namespace

TEST(MainWindowViews, EveryGrantedTabOpensItsViewAndSendingLocksTheOthers)
{
    struct Case
    {
        const char* opravneni;
        QList<int> enabled;
    };
    // The same permission strings as in the probe tests, now against the real views. Tab 8 is
    // granted in every case.
    const Case cases[] = {
        {"11111111", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"10000100", {0, 1, 2, 3, 8}},
        {"10100000", {4, 5, 8}},
        {"10000001", {6, 7, 8}},
        {"10100101", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"", {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opravneni);
        TempInstall inst;
        TSqlDataModule& sql = inst.Open();
        sql.nactiNastaveni();
        LogIn(*inst.dm, QString::fromLatin1(c.opravneni), true);
        auto w = MainWindow(*inst.dm, sql);
        ASSERT_TRUE(w);
        // Offline, a view that needs the server offers the login when its tab opens.
        ModalCloser closer;
        w->show();
        for (int i = 0; i < kMainTabCount; ++i) {
            const auto tab = TMainTab(i);
            SCOPED_TRACE(MainTabInfo(tab).caption.toStdString());
            const bool granted = c.enabled.contains(i);
            // Enabled and visible must both match the grant, so a tab that is not granted is
            // neither.
            EXPECT_EQ(w->TabEnabled(tab), granted);
            EXPECT_EQ(w->TabVisible(tab), granted);
            if (!granted)
                continue;
            // The tab is made current first, so its view can only be visible if the tab page
            // actually shows it.
            w->Tabs()->setCurrentIndex(i);
            QWidget* view = w->View(tab);
            ASSERT_NE(view, nullptr);
            EXPECT_STREQ(view->metaObject()->className(), kViewClass[i]);
            // The view must sit inside its own tab page, not just somewhere in the window.
            EXPECT_TRUE(w->TabPage(tab)->isAncestorOf(view));
            EXPECT_TRUE(view->isVisible());
        }

        // Sending from the basket leaves only the basket; from the hybrid
        // queue only the queue; the end opens what the permissions grant.
        if (auto* basket = qobject_cast<TKosik*>(w->View(tbKosik)); basket && c.enabled.contains(tbKosik)) {
            // The basket's own signal drives the lock, leaving only the basket enabled. The unlock
            // then restores exactly the granted set.
            Q_EMIT basket->fOnStateChange(psBasket, pgLock);
            for (int i = 0; i < kMainTabCount; ++i)
                EXPECT_EQ(w->TabEnabled(TMainTab(i)), i == tbKosik) << i;
            Q_EMIT basket->fOnStateChange(psBasket, pgUnlock);
            for (int i = 0; i < kMainTabCount; ++i)
                EXPECT_EQ(w->TabEnabled(TMainTab(i)), c.enabled.contains(i)) << i;
        }
        // The hybrid queue is locked through SetPagesState directly, with the same rule: only the
        // queue stays enabled.
        if (c.enabled.contains(tbHybFronta)) {
            w->SetPagesState(psHybridQueue, pgLock);
            for (int i = 0; i < kMainTabCount; ++i)
                EXPECT_EQ(w->TabEnabled(TMainTab(i)), i == tbHybFronta) << i;
            w->SetPagesState(psHybridQueue, pgUnlock);
            for (int i = 0; i < kMainTabCount; ++i)
                EXPECT_EQ(w->TabEnabled(TMainTab(i)), c.enabled.contains(i)) << i;
        }
        // The bulk letter view's request shows the basket.
        if (auto* bulk = qobject_cast<TDopisHromadne*>(w->View(tbDopisHromadne));
            bulk && c.enabled.contains(tbKosik)) {
            // Starts on the bulk tab so the move to the basket can be seen.
            w->Tabs()->setCurrentIndex(tbDopisHromadne);
            Q_EMIT bulk->fOnSwitchPage();
            EXPECT_EQ(w->Tabs()->currentIndex(), int(tbKosik));
        }
        w->close();
    }
}

TEST(MainWindowViews, EveryMenuEntryDoesItsWork)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    sql.nactiNastaveni();
    LogIn(*inst.dm, "11111111", true);
    // A stub PDF header is enough for the manual entry to find a file and open it as a file URL.
    WriteFile(inst.dm->HelpDir() + kres::app::HelpFileName(), "%PDF-1.4\n");
    UrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "open");
    QDesktopServices::setUrlHandler("mailto", &urls, "open");
    // The handlers are removed at scope end so they do not outlive this test.
    const auto unset = qScopeGuard([] {
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("mailto");
    });

    auto w = MainWindow(*inst.dm, sql);
    w->show();
    struct Case
    {
        const char* path;
        const char* opens; // class and caption of the modal window, empty for none
    };
    // "Nahlásit chybu" and "Příručka v PDF" open no window. They go out as mailto and file URLs
    // instead, checked below in that order.
    const Case cases[] = {
        {"Nastavení", "TNastaveni Nastavení"},
        {"Adresář/Odesílatelé", "TBRELKAdresarOds Odesílatelé"},
        {"Adresář/Adresáti", "TBRELKAdresarAdr Adresáti"},
        {"Nápověda/Aktualizace", "QMessageBox Kresvolin"}, // offline: nothing to ask
        {"Nápověda/Nahlásit chybu", ""},
        {"Nápověda/Odeslat diagnostické data", "TFrmDiagSend"},
        {"Nápověda/O Programu", "TOProgramu"},
        {"Nápověda/Příručka v PDF", ""},
        {"Nápověda/Popis změn", "TPopisZmen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QAction* a = w->MenuAction(QString::fromUtf8(c.path));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        // A fresh closer for each entry, so seen holds only that entry's windows.
        ModalCloser closer;
        a->trigger();
        // Prefix match, so an entry listing only a class accepts any title.
        if (*c.opens) {
            ASSERT_EQ(closer.seen.size(), 1);
            EXPECT_TRUE(closer.seen.at(0).startsWith(QString::fromUtf8(c.opens)))
                << closer.seen.at(0).toStdString();
        } else {
            EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join(u',').toStdString();
        }
    }
    // Exactly two URLs are expected: the error report mail first, then the manual.
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened.at(0).scheme(), "mailto");
    EXPECT_TRUE(urls.opened.at(0).query(QUrl::FullyDecoded).contains(kres::app::ErrorReportSubject()));
    EXPECT_EQ(urls.opened.at(1), QUrl::fromLocalFile(inst.dm->HelpDir() + kres::app::HelpFileName()));

    w->MenuAction(QStringLiteral("Aplikace/Konec"))->trigger();
    EXPECT_FALSE(w->isVisible());
}

TEST(MainWindowViews, TheBuildMakesTheManualAsAnA4Document)
{
    TPdfInfo info;
    // KRES_MANUAL_PDF is the manual path the build passes in.
    info.Start(QStringLiteral(KRES_MANUAL_PDF));
    ASSERT_EQ(info.ErrCode(), 0) << info.Err().toStdString();
    EXPECT_GE(info.PageCount(), 3);
    EXPECT_FALSE(info.IsEncrypted());
    // Both ErrCode and VerifyFormatPaper are read as success when they return 0.
    EXPECT_EQ(info.VerifyFormatPaper(), 0);
}

TEST(ScreenshotMainWindowViews, AllServices)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    sql.nactiNastaveni();
    LogIn(*inst.dm, "11111111", true);
    auto w = MainWindow(*inst.dm, sql);
    ModalCloser closer;
    w->show();
    // Each service tab is made current in turn and saved under its MainTabInfo name. The news tab
    // is left out.
    for (TMainTab tab : {tbBrelkDodejka, tbDopisHromadne, tbKosik, tbBrelkPrehled, tbHybrid, tbHybFronta,
                         tbKVARNPodani, tbKVARNPrehled}) {
        w->Tabs()->setCurrentIndex(tab);
        EXPECT_TRUE(SaveScreenshot(w.get(), QStringLiteral("main_window_views_") +
                                                QString::fromLatin1(MainTabInfo(tab).name)));
    }
    w->close();
}

#include "MainWindowViewsTest.moc"
