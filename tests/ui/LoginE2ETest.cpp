// The whole start against the stand-in: login dialog, main window, news.
#include "app/Startup.h"
#include "core/Options.h"
#include "tests/db/DbFixture.h"
#include "tests/server/support/StandinProcess.h"
#include "ui/views/Aktuality.h"
#include "ui/views/ColorTabBar.h"
#include "ui/views/Hlavni.h"
#include "ui/views/HtmlView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "server/CommonHttp.h"
#include "server/views/Prihlaseni.h"

using namespace kres::test;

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

TEST_F(LoginE2E, DemoUserLogsInAndTheMainWindowShowsTheServersNews)
{
    // Types the demo account into the login dialog once it is up.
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

    QList<TMainTab> tabs;
    QString user;
    bool newsShown = false;
    QString newsText;
    start.mainWindowShown = [&](THlavni& w) {
        tabs = w.VisibleTabs();
        user = w.Dat().dataApl.JmenoZak;
        // The news tab is the only one with a view in this build, so it is the
        // current one and shows the news as soon as the download after start brings them.
        EXPECT_EQ(w.Tabs()->currentIndex(), int(tbAktuality));
        newsShown = WaitFor([&]() { return w.Aktuality()->ViewState(); }, 30000);
        newsText = w.Aktuality()->Browser()->toPlainText();
        w.close();
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(typed);
    EXPECT_EQ(user, "Jana Dvořáková");
    // Only the news tab holds a view in this build; the others come with their views.
    EXPECT_TRUE(tabs.contains(tbAktuality));
    EXPECT_TRUE(newsShown);
    EXPECT_TRUE(newsText.contains("Je k dispozici nová verze aplikace 1.90")) << newsText.toStdString();
    EXPECT_LT(newsText.indexOf("nová verze"), newsText.indexOf("Plánovaná odstávka")) << "newest first";
    EXPECT_EQ(standin.Requests(QStringLiteral("login")).size(), 1);
}
