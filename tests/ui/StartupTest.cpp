// The program's start sequence on a temporary portable installation.
#include "app/Startup.h"
#include "app/AppViews.h"
#include "core/DatModule.h"
#include "core/Options.h"
#include "core/Termination.h"
#include "tests/db/DbFixture.h"
#include "ui/views/Hlavni.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <csignal>

#include <unistd.h>

using namespace kres::test;

namespace {

struct Install
{
    // Lays out app, roaming, local and common folders inside one temporary directory; the database
    // file copied from the 1_90 layout is given owner read and write so the program can open it
    // for writing.
    explicit Install(bool withDatabase = true)
    {
        const QString app = dir.filePath(QStringLiteral("app")) + u'/';
        QDir().mkpath(app);
        if (withDatabase) {
            QFile::copy(LayoutFile(QStringLiteral("1_90")), app + QStringLiteral("Kresvolin.sdb"));
            QFile::setPermissions(app + QStringLiteral("Kresvolin.sdb"),
                                  QFile::ReadOwner | QFile::WriteOwner);
        }
        options.folders.appDir = app;
        options.folders.exeName = QStringLiteral("Kresvolin");
        options.folders.roamingAppData = dir.filePath(QStringLiteral("roaming")) + u'/';
        options.folders.localAppData = dir.filePath(QStringLiteral("local")) + u'/';
        options.folders.commonAppData = dir.filePath(QStringLiteral("common")) + u'/';
        // The views are linked in; the program takes them from its after-login library.
        options.createMainWindow = &CreateMainWindow;
    }
    // Runs the whole start sequence on the running QApplication and returns its exit code; the
    // clock starts just before the call.
    int Run()
    {
        QElapsedTimer clock;
        clock.start();
        return RunKresvolin(*qobject_cast<QApplication*>(qApp), options, clock);
    }
    QTemporaryDir dir;
    TStartOptions options;
};

} // namespace

TEST(Startup, OnlyASuccessfulLoginOpensTheMainWindow)
{
    // Result 2, 0 and 1 are each returned by the login callback; only 1 may open the main window,
    // and the exit code is 0 in all three cases.
    for (int loginResult : {2, 0, 1}) {
        SCOPED_TRACE(loginResult);
        Install inst;
        int logins = 0;
        QList<TMainTab> shownTabs;
        QString storage;
        // The callback counts its calls, records the storage kind the module reports and fills the
        // logged-in user before returning the case's result.
        inst.options.login = [&](TDatModule& dm, TSqlDataModule&) {
            ++logins;
            storage = dm.StorageData();
            dm.dataApl.JmenoZak = QStringLiteral("Eva Králová");
            dm.dataApl.Opravneni = QStringLiteral("10100000");
            dm.dataApl.Prihlasen = true;
            return loginResult;
        };
        inst.options.mainWindowShown = [&](QMainWindow& w) {
            // The visible tabs are captured and the window closed at once, so the main event loop
            // ends and Run returns.
            shownTabs = qobject_cast<THlavni*>(&w)->VisibleTabs();
            w.close();
        };
        EXPECT_EQ(inst.Run(), 0);
        EXPECT_EQ(logins, 1);
        EXPECT_EQ(storage, "portable");
        EXPECT_EQ(shownTabs.isEmpty(), loginResult != 1);
        if (loginResult == 1) {
            EXPECT_TRUE(shownTabs.contains(tbAktuality));
        }
        // Every folder of a portable installation lies beside the program.
        EXPECT_TRUE(QDir(inst.options.folders.appDir + "logs").exists());
        EXPECT_FALSE(QDir(inst.options.folders.roamingAppData + "Kresvolin").exists());
    }
}

TEST(Startup, AnAfterLoginLibraryThatCannotBeUsedIsReportedAfterTheLogin)
{
    const struct
    {
        QString library;
        QString reason;
    } cases[] = {
        {QStringLiteral("/nonexistent/libkresvolin_afterlogin.so"),
         QStringLiteral("Knihovnu /nonexistent/libkresvolin_afterlogin.so se nepodařilo načíst")},
        // A library that loads but is not the program's.
        {QStringLiteral("libz.so.1"),
         QStringLiteral("V knihovně libz.so.1 chybí funkce kres_CreateMainWindow.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library.toStdString());
        Install inst;
        // Without the factory the main window must come from afterLoginLibrary: a missing file
        // fails to load, and libz loads but lacks kres_CreateMainWindow.
        inst.options.createMainWindow = nullptr;
        inst.options.afterLoginLibrary = c.library;
        // The comma expression marks the user as logged in and returns 1, so the failure happens
        // after a successful login.
        inst.options.login = [](TDatModule& dm, TSqlDataModule&) { return dm.dataApl.Prihlasen = true, 1; };
        bool shown = false;
        inst.options.mainWindowShown = [&](QMainWindow&) { shown = true; };
        QStringList boxes;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Text and informative text are joined with | so one string can be checked for
                // both the common heading and the case's reason.
                boxes << box->text() + u'|' + box->informativeText();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(20);
        // Exit code 1, no main window shown and exactly one box are expected for each case.
        EXPECT_EQ(inst.Run(), 1);
        EXPECT_FALSE(shown);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Hlavní okno programu se nepodařilo otevřít.|")))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(c.reason)) << boxes[0].toStdString();
    }
}

TEST(Startup, SigtermEndsEveryEventLoopAndTheProgramInOrder)
{
    enum TWhen
    {
        MainWindow,
        ModalDialog,
        Login
    };
    const struct
    {
        const char* name;
        TWhen when;
    } cases[] = {
        {"main window open", MainWindow},
        {"a dialog open over it", ModalDialog},
        // Handled before the main window's loop starts: that loop must not start at all.
        {"during the login", Login},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install inst;
        const QString tmp = inst.options.folders.appDir + QStringLiteral("tmp/");
        // The login writes tmp/nahled.bmp, whose removal shows that the main window's closing ran.
        // In the Login case the signal is sent and a nested event loop entered, which only the
        // termination handling can end.
        inst.options.login = [&](TDatModule& dm, TSqlDataModule&) {
            dm.dataApl.Opravneni = QStringLiteral("10000100");
            dm.dataApl.Prihlasen = true;
            WriteFile(tmp + QStringLiteral("nahled.bmp"), "x");
            if (c.when == Login) {
                kill(getpid(), SIGTERM);
                QEventLoop().exec();
            }
            return 1;
        };
        // SIGTERM arrives while the main window's loop runs; in the ModalDialog case a modal box's
        // own loop is also running and must end too.
        inst.options.mainWindowShown = [&](QMainWindow&) {
            kill(getpid(), SIGTERM);
            if (c.when == ModalDialog)
                QMessageBox(QMessageBox::Question, "Dotaz", "Opravdu?", QMessageBox::Yes | QMessageBox::No)
                    .exec();
        };
        // Every case ends with kTerminatedExitCode rather than a normal exit.
        EXPECT_EQ(inst.Run(), kTerminatedExitCode);
        EXPECT_FALSE(QFile::exists(tmp + QStringLiteral("nahled.bmp"))) << "the main window's closing ran";
        const QStringList debugLog =
            QString::fromUtf8(ReadFile(inst.options.folders.appDir + QStringLiteral("logs/debug.log")))
                .split(u'\n', Qt::SkipEmptyParts);
        // The last non-empty line of logs/debug.log must be the SIGTERM message, so nothing is
        // logged after it.
        ASSERT_FALSE(debugLog.isEmpty());
        EXPECT_TRUE(debugLog.last().endsWith(QStringLiteral(" Program ukončen signálem SIGTERM")))
            << debugLog.last().toStdString();
    }
}

TEST(Startup, ADatabaseThatCannotBeOpenedEndsTheProgramBeforeTheLogin)
{
    // Install(false) copies no database; exitWhenLoginShown would end the run at the login dialog,
    // but failing to open the database ends it earlier with exit code 1 and the login callback
    // never runs.
    Install inst(false);
    inst.options.exitWhenLoginShown = true; // no message box in a test
    bool loginShown = false;
    inst.options.login = [&](TDatModule&, TSqlDataModule&) { return loginShown = true, 1; };
    EXPECT_EQ(inst.Run(), 1);
    EXPECT_FALSE(loginShown);
}

TEST(Startup, MeasurementSwitchQuitsOnceTheLoginDialogIsShown)
{
    Install inst;
    // With the default login the program quits as soon as the login dialog appears; 20000 ms
    // bounds the whole start.
    inst.options.exitWhenLoginShown = true;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(inst.Run(), 0);
    EXPECT_LT(t.elapsed(), 20000);
}

TEST(Startup, AFreshPortableFolderIsLaidOutBeforeTheLogin)
{
    Install inst;
    const QString app = inst.options.folders.appDir;
    QByteArray optionsAtLogin;
    QStringList logFiles;
    QString url;
    QString version;
    // The callback takes a snapshot of the installation at login time and returns 0, so no main
    // window opens.
    inst.options.login = [&](TDatModule& dm, TSqlDataModule& sql) {
        optionsAtLogin = ReadFile(app + "Kresvolin.xml");
        logFiles = QDir(dm.LogsDir()).entryList({"Kresvolin_*.log"}, QDir::Files, QDir::Name);
        url = dm.dataNastaveni.Url;
        version = sql.GetVersionDB();
        return 0;
    };
    EXPECT_EQ(inst.Run(), 0);

    for (const char* folder : {"tmp", "logs", "data", "temp", "zalohy", "skeny", "loga"})
        EXPECT_TRUE(QDir(app + folder).exists()) << folder;
    // The options file written before the login has exactly this content, with CRLF line ends.
    EXPECT_EQ(optionsAtLogin,
              QByteArray("<kresvolin>\r\n<path>\r\n<pdf_dir></pdf_dir>\r\n<pdf_plist></pdf_plist>\r\n"
                         "<kvarn_xml_scan></kvarn_xml_scan>\r\n</path>\r\n"
                         "<auto_load_user>0</auto_load_user>\r\n<IDEStyle>Windows</IDEStyle>\r\n"
                         "</kresvolin>\r\n"));
    // Log file names carry the current day in yy-MM-dd form; entryList sorts them by name.
    const QString day = QDate::currentDate().toString("yy-MM-dd");
    EXPECT_EQ(logFiles,
              (QStringList{"Kresvolin_" + day + ".00.BRELK.log", "Kresvolin_" + day + ".00.KVARN.log",
                           "Kresvolin_" + day + ".00.SQL.log", "Kresvolin_" + day + ".00.Synch.log"}));
    EXPECT_EQ(version, QStringLiteral("1_90"));
    EXPECT_TRUE(url.endsWith(QStringLiteral("/urlseznam")))
        << "the settings row is loaded: " << url.toStdString();
    // The created database must not be a plain SQLite file.
    EXPECT_FALSE(kres::db::IsPlainSqliteFile(app + "Kresvolin.sdb"));
}

TEST(Startup, TheLoginDialogReportsADatabaseThatCannotBeOpened)
{
    Install inst(false);
    // The dialog shows while the database opens; when opening fails it closes
    // and the error box (closed here) ends the program.
    QStringList boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(20);
    EXPECT_EQ(inst.Run(), 1);
    // Exactly one box is shown, and the run ends with exit code 1.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Databázi programu se nepodařilo otevřít.")});
}

TEST(Startup, ADatabaseOfANewerProgramIsRefusedAndLeftUntouched)
{
    Install inst;
    const QString file = inst.options.folders.appDir + "Kresvolin.sdb";
    {
        TDbConnection c;
        TConnectionParams p;
        p.database = file;
        p.key = TSqlDataModule::DefaultKey();
        c.Open(p);
        c.Exec("UPDATE nastaveni SET verzeDB = '1_95';");
    }
    const QByteArray before = ReadFile(file);
    // Every window that asks for an answer is recorded and closed.
    QStringList asked;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The login dialog is left open and every other modal window is recorded, by box text or
        // by window title, and closed with done(0).
        if (!modal || modal->inherits("TPrihlaseni"))
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        asked << (box ? box->text() : modal->windowTitle());
        modal->done(0);
    });
    closer.start(20);
    EXPECT_EQ(inst.Run(), 0);
    // Only one question is asked; it names 1_95, the file's bytes are unchanged and no backup
    // appears in zalohy.
    ASSERT_EQ(asked.size(), 1) << asked.join(" | ").toStdString();
    EXPECT_TRUE(asked[0].contains("1_95") && asked[0].contains("starší než jeho data"))
        << asked[0].toStdString();
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(QDir(inst.options.folders.appDir + "zalohy").isEmpty());
}

TEST(Startup, ADeeplyNestedOptionsFileIsKeptAsideAndTheLoginDialogShows)
{
    Install inst;
    inst.options.exitWhenLoginShown = true;
    const QString file = inst.options.folders.appDir + "Kresvolin.xml";
    // Well-formed, but deep enough to overflow the stack of the DOM writer on save.
    QByteArray deep = "<kresvolin>";
    // 6000 nested a elements keep the file well-formed while making it very deep.
    for (int i = 0; i < 6000; ++i)
        deep += "<a>";
    for (int i = 0; i < 6000; ++i)
        deep += "</a>";
    deep += "</kresvolin>";
    ASSERT_TRUE(WriteFile(file, deep));
    EXPECT_EQ(inst.Run(), 0);
    // The original content is kept aside as .damaged, and reading the options file afterwards
    // yields the Windows style.
    EXPECT_EQ(ReadFile(file + ".damaged"), deep);
    EXPECT_EQ(TOptions(file).IDEStyle(), "Windows");
}
