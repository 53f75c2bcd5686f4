// The whole start against the stand-in, laid out like the program: the login
// dialog from the program, the main window from the after-login library of the
// build, opened by the program's own loader while the dialog waits.
#include "app/Startup.h"
#include "core/Options.h"
#include "server/CommonHttp.h"
#include "server/views/Prihlaseni.h"
#include "tests/db/DbFixture.h"
#include "tests/server/support/StandinProcess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>

using namespace kres::test;

namespace {

// When the main window first paints, counted from the start of `clock`.
class TFirstPaint : public QObject
{
public:
    qint64 at = -1;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(obj);
        if (at < 0 && e->type() == QEvent::Paint && w && qobject_cast<QMainWindow*>(w->window()))
            at = clock.elapsed();
        return false;
    }
};

} // namespace

class LoginE2E : public StandinTest
{
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        app = dir.filePath(QStringLiteral("app")) + u'/';
        QDir().mkpath(app);
        ASSERT_TRUE(QFile::copy(LayoutFile(QStringLiteral("1_90")), app + QStringLiteral("Kresvolin.sdb")));
        QFile::setPermissions(app + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);
        {
            TDbConnection conn;
            conn.Open({app + QStringLiteral("Kresvolin.sdb"), TSqlDataModule::DefaultKey()});
            TDbStatement st(conn, QStringLiteral("UPDATE nastaveni SET urlseznam = :u"));
            st.Bind(QStringLiteral(":u"), standin.UrlList(true)).Execute();
        }
        // The program trusts the test CA through its options, as the demo does.
        TOptions options(app + QStringLiteral("Kresvolin.xml"));
        options.WriteValue(QStringLiteral("ca_bundle"), TStandinProcess::CaFile());
        options.Save(false);

        start.folders.appDir = app;
        start.folders.exeName = QStringLiteral("Kresvolin");
        start.folders.roamingAppData = dir.filePath(QStringLiteral("roaming")) + u'/';
        start.folders.localAppData = dir.filePath(QStringLiteral("local")) + u'/';
        start.folders.commonAppData = dir.filePath(QStringLiteral("common")) + u'/';
        // The build's library; the program would look beside itself.
        start.afterLoginLibrary = QStringLiteral(KRES_AFTER_LOGIN_LIBRARY_PATH);
    }
    void TearDown() override { TCommonHttp::SetDefaultCaBundle(QString()); }

    int Run()
    {
        QElapsedTimer clock;
        clock.start();
        return RunKresvolin(*qobject_cast<QApplication*>(qApp), start, clock);
    }

    QTemporaryDir dir;
    QString app;
    TStartOptions start;
};

TEST_F(LoginE2E, DemoUserLogsInAndTheMainWindowFromTheLibraryShowsTheServersNews)
{
    // Types the demo account into the login dialog once it is up, after a
    // pause as short as a fast typist's.
    QTimer typer;
    QElapsedTimer dialogUp;
    TFirstPaint mainPaint;
    bool typed = false;
    QObject::connect(&typer, &QTimer::timeout, [&]() {
        auto* dlg = qobject_cast<TPrihlaseni*>(QApplication::activeModalWidget());
        if (typed || !dlg)
            return;
        if (!dialogUp.isValid())
            dialogUp.start();
        if (dialogUp.elapsed() < 1000)
            return;
        typed = true;
        dlg->UserEdit()->setText(QStringLiteral("demo"));
        dlg->PasswordEdit()->setText(QStringLiteral("demo"));
        mainPaint.clock.start();
        qApp->installEventFilter(&mainPaint);
        dlg->LoginButton()->click();
    });
    typer.start(20);

    QString className, title, status, current, newsText;
    QStringList visibleTabs;
    bool newsShown = false;
    start.mainWindowShown = [&](QMainWindow& w) {
        className = QString::fromLatin1(w.metaObject()->className());
        title = w.windowTitle();
        if (auto* label = w.statusBar()->findChild<QLabel*>())
            status = label->text();
        auto* tabs = w.findChild<QTabWidget*>();
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i))
                visibleTabs << tabs->tabText(i);
        }
        if (tabs)
            current = tabs->tabText(tabs->currentIndex());
        // The first tab with a view is the current one; the news show once their tab is.
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (tabs->tabText(i) == QLatin1String("Aktuality"))
                tabs->setCurrentIndex(i);
        auto* browser = w.findChild<QTextBrowser*>();
        newsShown =
            browser && WaitFor([&]() { return browser->toPlainText().contains("nová verze"); }, 30000);
        newsText = browser ? browser->toPlainText() : QString();
        // News already in hand show before the window's first paint; it is measured, so wait for it.
        WaitFor([&]() { return mainPaint.at >= 0; }, 30000);
        w.close();
    };
    EXPECT_EQ(Run(), 0);
    qApp->removeEventFilter(&mainPaint);
    EXPECT_TRUE(typed);
    std::printf("login to main window: first paint %lld ms after the login button\n",
                static_cast<long long>(mainPaint.at));
    EXPECT_GE(mainPaint.at, 0);
    EXPECT_EQ(className, "THlavni");
    EXPECT_EQ(title, "Kresvolin");
    EXPECT_TRUE(status.contains("Jana Dvořáková")) << status.toStdString();
    EXPECT_TRUE(visibleTabs.contains("Aktuality"));
    EXPECT_TRUE(visibleTabs.contains("Hromadné odeslání"));
    EXPECT_TRUE(visibleTabs.contains("Jednorázové podání"));
    EXPECT_TRUE(visibleTabs.contains("Košík"));
    EXPECT_EQ(current, "Košík"); // a letters user starts in the basket
    EXPECT_TRUE(newsShown);
    EXPECT_TRUE(newsText.contains("Je k dispozici nová verze aplikace 1.90")) << newsText.toStdString();
    EXPECT_LT(newsText.indexOf("nová verze"), newsText.indexOf("Plánovaná odstávka")) << "newest first";
    EXPECT_EQ(standin.Requests(QStringLiteral("login")).size(), 1);
}

TEST_F(LoginE2E, ClosingTheMainWindowDoesNotWaitForTheNewsFromASlowServer)
{
    ASSERT_TRUE(standin.SetRule(QStringLiteral("news"), {{QStringLiteral("delay_ms"), 30000}}));
    QTimer typer;
    bool typed = false;
    QObject::connect(&typer, &QTimer::timeout, [&]() {
        auto* dlg = qobject_cast<TPrihlaseni*>(QApplication::activeModalWidget());
        if (typed || !dlg)
            return;
        typed = true;
        dlg->UserEdit()->setText(QStringLiteral("demo"));
        dlg->PasswordEdit()->setText(QStringLiteral("demo"));
        dlg->LoginButton()->click();
    });
    typer.start(20);

    bool newsAsked = false;
    QElapsedTimer sinceClose;
    start.mainWindowShown = [&](QMainWindow& w) {
        newsAsked = WaitFor([&] { return standin.Requests(QStringLiteral("news")).size() == 1; }, 15000);
        sinceClose.start();
        w.close();
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(newsAsked);
    // The program ends without the answer that would come 30 s later.
    EXPECT_LT(sinceClose.elapsed(), 3000);
}
