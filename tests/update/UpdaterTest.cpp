// The updater run as a real process in a copied installation, with a stand-in
// Kresvolin that listens for close requests, and trellop beside it.
#include "platform/CloseRequest.h"
#include "tests/support/TestSupport.h"
#include "updater/UpdateRun.h"
#include "updater/views/UpdateWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kres::test::ReadFile;
using kres::test::WaitFor;
using kres::test::WriteFile;

namespace {

QByteArray sha1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

// Returns false when the source reads empty. The appended tail gives each copy its own hash, which
// Started() then uses to tell which file ran.
bool copyExecutable(const QString& from, const QString& to, const QByteArray& tail = {})
{
    QByteArray data = ReadFile(from);
    // Bytes after the end of an ELF file change its hash, not what it does.
    data += tail;
    return !ReadFile(from).isEmpty() && WriteFile(to, data) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A portable installation with the updater, trellop and a stand-in Kresvolin,
// and a temporary folder holding downloaded files.
struct Installation
{
    // EXPECT is used because a constructor cannot stop the test; failures are recorded and the run
    // goes on. The backups and logs folders are not created here.
    Installation()
    {
        app = dir.filePath("app/");
        temp = dir.filePath("temp/");
        backups = dir.filePath("zalohy/");
        logs = dir.filePath("logs/");
        markers = dir.filePath("markers/");
        outside = dir.filePath("venku/");
        for (const QString& d : {app, temp, markers})
            QDir().mkpath(d);
        EXPECT_TRUE(WriteFile(outside + "soubor.txt", "outside"));
        EXPECT_TRUE(copyExecutable(KRES_UPDATER_PATH, app + "update"));
        EXPECT_TRUE(copyExecutable(KRES_TRELLOP_PATH, app + "trellop"));
        EXPECT_TRUE(copyExecutable(KRES_FAKE_PROGRAM_PATH, app + "Kresvolin"));
        EXPECT_TRUE(WriteFile(app + "Kresvolin.sdb", "database"));
        EXPECT_TRUE(WriteFile(app + "help/navod.txt", "old help"));
    }
    // First every QProcess this object started is killed and deleted. Then any process left
    // running from the installation's program file is sent SIGKILL.
    ~Installation()
    {
        for (QProcess* p : programs) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        // Programs the updater started are not our children.
        for (qint64 pid : kres::platform::FindProcessesByExecutable(app + "Kresvolin"))
            ::kill(pid_t(pid), SIGKILL);
    }

    // The fake program reads the markers folder and the ignore-close flag from its environment.
    // Its started.<pid> marker shows that it is up before the test goes on.
    QProcess* StartProgram(bool ignoreClose = false)
    {
        auto* p = new QProcess;
        programs << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KRES_FAKE_MARKERS", markers);
        env.insert("KRES_FAKE_IGNORE_CLOSE", ignoreClose ? "1" : "0");
        p->setProcessEnvironment(env);
        p->start(app + "Kresvolin");
        EXPECT_TRUE(p->waitForStarted());
        EXPECT_TRUE(WaitFor(
            [&] { return QFileInfo::exists(markers + "started." + QString::number(p->processId())); }));
        return p;
    }

    // Writes the list (lines already joined with their line ends).
    void WriteList(const QByteArray& text) { ASSERT_TRUE(WriteFile(temp + "update_v2.list", text)); }
    // The updater's list order is target first, then source, one per line with CRLF. This is the
    // reverse of the package list's "kind source;target".
    QByteArray Line(const QString& target, const QString& source) const
    {
        return (target + ";" + source + "\r\n").toLocal8Bit();
    }

    // The four fields are list;program folder;backups;logs, separated by ';'.
    QString Argument() const { return temp + "update_v2.list;" + app + ";" + backups + ";" + logs; }

    // Runs the updater the way Kresvolin starts it.
    QProcess* StartUpdater(const QString& argument)
    {
        auto* p = new QProcess;
        programs << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KRES_FAKE_MARKERS", markers);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(app);
        // The whole argument goes as one process argument, with the program folder as the working
        // folder.
        p->start(app + "update", {argument});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    QString Log() const
    {
        QString all;
        // Each updater run writes its own update.*.update.log file; all of them are joined.
        for (const QFileInfo& f : QDir(logs).entryInfoList({"update.*.update.log"}, QDir::Files))
            all += QString::fromUtf8(ReadFile(f.absoluteFilePath()));
        return all;
    }

    // Hashes of the stand-in programs started so far, by the files that ran.
    QStringList Started() const
    {
        QStringList out;
        for (const QFileInfo& f : QDir(markers).entryInfoList({"started.*"}, QDir::Files))
            out << QString::fromUtf8(ReadFile(f.absoluteFilePath())).section(' ', 1);
        return out;
    }

    QTemporaryDir dir;
    QString app, temp, backups, logs, markers, outside;
    QList<QProcess*> programs;
};

} // namespace

TEST(Updater, ClosesTheProgramReplacesItsFilesHandsItselfToTrellopAndRestartsIt)
{
    Installation inst;
    QProcess* running = inst.StartProgram();
    const QByteArray newProgram = "new program";
    // The tail "new program" gives the new file a hash different from the running one.
    ASSERT_TRUE(copyExecutable(KRES_FAKE_PROGRAM_PATH, inst.temp + "Kresvolin", newProgram));
    const QByteArray newProgramHash = sha1(ReadFile(inst.temp + "Kresvolin"));
    ASSERT_TRUE(copyExecutable(KRES_UPDATER_PATH, inst.temp + "update", "new updater"));
    const QByteArray newUpdater = ReadFile(inst.temp + "update");
    ASSERT_TRUE(WriteFile(inst.temp + "navod.txt", "new help"));
    ASSERT_TRUE(WriteFile(inst.temp + "novy.txt", "in a new folder"));
    // An older list is present too, so the test can check that both lists are removed.
    ASSERT_TRUE(WriteFile(inst.temp + "update.list", "older list"));
    // The updater entry is listed as well, so the run has to park it for trellop.
    inst.WriteList(inst.Line(inst.app + "update", inst.temp + "update") +
                   inst.Line(inst.app + "Kresvolin", inst.temp + "Kresvolin") +
                   inst.Line(inst.app + "help/navod.txt", inst.temp + "navod.txt") +
                   inst.Line(inst.app + "data/nova/novy.txt", inst.temp + "novy.txt"));

    QProcess* updater = inst.StartUpdater(inst.Argument());
    const qint64 updaterPid = updater->processId();
    ASSERT_TRUE(updater->waitForFinished(30000));
    EXPECT_EQ(updater->exitCode(), 0) << inst.Log().toStdString();
    EXPECT_TRUE(running->waitForFinished(1000)) << "the running program was asked to close";

    EXPECT_EQ(ReadFile(inst.app + "help/navod.txt"), "new help");
    EXPECT_EQ(ReadFile(inst.app + "data/nova/novy.txt"), "in a new folder");
    EXPECT_EQ(sha1(ReadFile(inst.app + "Kresvolin")), newProgramHash);
    EXPECT_EQ(ReadFile(inst.app + "Kresvolin.sdb"), "database");
    // Backups are made during the run and removed once every file is in place.
    EXPECT_TRUE(QDir(inst.backups).entryList(QDir::Files).isEmpty()) << "backups go once all are in place";
    EXPECT_FALSE(QFileInfo::exists(inst.temp + "update_v2.list"));
    EXPECT_FALSE(QFileInfo::exists(inst.temp + "update.list"));
    EXPECT_FALSE(QFileInfo::exists(inst.temp + "navod.txt"));

    // trellop waits for this updater to end, then puts the parked one in place.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(inst.app + "update") == newUpdater; }, 10000));
    EXPECT_FALSE(QFileInfo::exists(inst.app + "update.new"));
    EXPECT_TRUE(QFileInfo(inst.app + "update").isExecutable());

    // The new program was started and listens like the old one.
    ASSERT_TRUE(WaitFor([&] { return inst.Started().contains(QString::fromLatin1(newProgramHash)); }, 10000));
    const QList<qint64> restarted = kres::platform::FindProcessesByExecutable(inst.app + "Kresvolin");
    ASSERT_EQ(restarted.size(), 1);
    kres::platform::TCloseRequester close;
    ASSERT_TRUE(close.Connect(inst.app, restarted[0]));
    EXPECT_EQ(close.Title(), "Kresvolin - zkouška");
    EXPECT_TRUE(close.SendClose());
    EXPECT_TRUE(WaitFor([&] { return !kres::platform::ProcessRunning(restarted[0]); }, 5000));

    const QString log = inst.Log();
    for (const char* line :
         {"Příprava aktualizace updateru (update.exe)", "Zavíraní aplikace Kresvolin",
          "Ukončení \"Kresvolin - zkouška\"", "Dokončení aktualizace updateru (trellop.exe)",
          "Hotovo. Restartuje se aplikace Kresvolin"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    // The log name carries the updater's pid padded to eight digits; for example, pid 4321 gives
    // update.00.00004321.update.log.
    EXPECT_TRUE(QFileInfo::exists(
        inst.logs + QStringLiteral("update.00.%1.update.log").arg(updaterPid, 8, 10, QChar('0'))))
        << QDir(inst.logs).entryList().join(' ').toStdString();
}

TEST(Updater, AListOfOnlyTheUpdaterParksItWithoutClosingOrRestartingTheProgram)
{
    Installation inst;
    QProcess* running = inst.StartProgram();
    ASSERT_TRUE(WriteFile(inst.temp + "update", "new updater"));
    inst.WriteList(inst.Line(inst.app + "update", inst.temp + "update"));
    QProcess* updater = inst.StartUpdater(inst.Argument());
    ASSERT_TRUE(updater->waitForFinished(30000));
    EXPECT_EQ(updater->exitCode(), 0);
    // The updater cannot replace itself, so the new file waits as update.new. With nothing else in
    // the list, the program is neither closed nor restarted.
    EXPECT_EQ(ReadFile(inst.app + "update.new"), "new updater");
    EXPECT_NE(ReadFile(inst.app + "update"), "new updater");
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(inst.Started().size(), 1) << "nothing restarted";
}

TEST(Updater, AProgramThatIgnoresTheRequestsStopsTheRunAfterTwentySeconds)
{
    Installation inst;
    QProcess* running = inst.StartProgram(true);
    ASSERT_TRUE(WriteFile(inst.temp + "navod.txt", "new help"));
    inst.WriteList(inst.Line(inst.app + "help/navod.txt", inst.temp + "navod.txt"));
    QElapsedTimer clock;
    clock.start();
    QProcess* updater = inst.StartUpdater(inst.Argument());
    ASSERT_TRUE(updater->waitForFinished(40000));
    EXPECT_EQ(updater->exitCode(), 1);
    // The run lasts at least the close limit plus the pause after a fatal error.
    EXPECT_GE(clock.elapsed(), TUpdateRun::kCloseLimitMs + TUpdateRun::kFatalPauseMs);
    EXPECT_TRUE(inst.Log().contains("Chyba: Nejde ukončit aplikace Kresvolin - zkouška"))
        << inst.Log().toStdString();
    // The countdown is logged from 19 down to 0 seconds.
    EXPECT_TRUE(inst.Log().contains("Ukončení \"Kresvolin - zkouška\", čekání: 19 sekund."));
    EXPECT_TRUE(inst.Log().contains("čekání: 0 sekund.")) << "it waited to the end";
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(ReadFile(inst.app + "help/navod.txt"), "old help");
    // After a failure the list is kept, so the run can be repeated.
    EXPECT_TRUE(QFileInfo::exists(inst.temp + "update_v2.list")) << "the list stays after a failure";
}

TEST(Updater, ListsThatCannotBeCarriedOutStopWithTheirMessageAndReplaceNothing)
{
    struct Case
    {
        const char* name;
        std::function<QString(Installation&)> prepare; // returns the argument
        const char* message;
    };
    const QList<Case> cases = {
        {"missing list", [](Installation& i) { return i.Argument(); },
         "Chyba: neexistuje aktualizační seznam."},
        {"empty file",
         [](Installation& i) {
             i.WriteList("");
             return i.Argument();
         },
         "Chyba: aktualizační soubor je prázdný."},
        {"blank last line",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "navod.txt") + "\r\n");
             return i.Argument();
         },
         "Chyba: aktualizační soubor je prázdný."},
        {"line without a separator",
         [](Installation& i) {
             i.WriteList((i.app + "help/navod.txt\r\n").toLocal8Bit());
             return i.Argument();
         },
         "Syntax: navod.txt Stary soubor Novy soubor"},
        {"missing source",
         [](Installation& i) {
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "navod.txt"));
             return i.Argument();
         },
         "nebo stažený soubor"},
        {"the database as a target",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             WriteFile(i.temp + "Kresvolin.sdb", "replaced");
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "navod.txt") +
                         i.Line(i.app + "Kresvolin.sdb", i.temp + "Kresvolin.sdb"));
             return i.Argument();
         },
         "Chyba: aktualizace nesmí přepsat soubor"},
        {"a target that climbs out",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             WriteFile(i.temp + "jiny.txt", "other");
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "navod.txt") +
                         i.Line(i.app + "../venku/soubor.txt", i.temp + "jiny.txt"));
             return i.Argument();
         },
         "Chyba: neplatná cesta v aktualizačním seznamu"},
        {"a target outside the program folder",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             i.WriteList(i.Line(i.outside + "soubor.txt", i.temp + "navod.txt"));
             return i.Argument();
         },
         "Chyba: neplatná cesta v aktualizačním seznamu"},
        {"a relative target",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             i.WriteList(i.Line("help/navod.txt", i.temp + "navod.txt"));
             return i.Argument();
         },
         "Chyba: neplatná cesta v aktualizačním seznamu"},
        {"a target behind a symbolic link",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             QFile::link(i.outside, i.app + "odkaz");
             i.WriteList(i.Line(i.app + "odkaz/soubor.txt", i.temp + "navod.txt"));
             return i.Argument();
         },
         "Chyba: neplatná cesta v aktualizačním seznamu"},
        {"a source from outside",
         [](Installation& i) {
             i.WriteList(i.Line(i.app + "help/navod.txt", i.outside + "soubor.txt"));
             return i.Argument();
         },
         "Chyba: neplatná cesta v aktualizačním seznamu"},
        {"a source behind a symbolic link",
         [](Installation& i) {
             QFile::link(i.outside, i.temp + "odkaz");
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "odkaz/soubor.txt"));
             return i.Argument();
         },
         "Chyba: neplatná cesta v aktualizačním seznamu"},
        {"a later source missing",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "navod.txt") +
                         i.Line(i.app + "help/novy.txt", i.temp + "novy.txt"));
             return i.Argument();
         },
         "nebo stažený soubor"},
        {"one source named twice",
         [](Installation& i) {
             WriteFile(i.temp + "navod.txt", "new help");
             i.WriteList(i.Line(i.app + "help/navod.txt", i.temp + "navod.txt") +
                         i.Line(i.app + "help/kopie.txt", i.temp + "navod.txt"));
             return i.Argument();
         },
         "je v seznamu vícekrát"},
    };
    // Each stop pauses 4 s; the runs go side by side.
    std::vector<std::unique_ptr<Installation>> installs;
    // Each Installation sits behind a unique_ptr, so its folders and process pointers stay where
    // they are while the vector grows. All updaters are started before any is waited for.
    QList<QProcess*> runs;
    for (const Case& c : cases) {
        installs.push_back(std::make_unique<Installation>());
        runs << installs.back()->StartUpdater(c.prepare(*installs.back()));
    }
    for (int i = 0; i < cases.size(); ++i) {
        Installation& inst = *installs[size_t(i)];
        ASSERT_TRUE(runs[i]->waitForFinished(30000)) << cases[i].name;
        EXPECT_EQ(runs[i]->exitCode(), 1) << cases[i].name;
        EXPECT_TRUE(inst.Log().contains(QString::fromUtf8(cases[i].message))) << cases[i].name << "\n"
                                                                              << inst.Log().toStdString();
        EXPECT_EQ(ReadFile(inst.app + "help/navod.txt"), "old help") << cases[i].name;
        EXPECT_EQ(ReadFile(inst.app + "Kresvolin.sdb"), "database") << cases[i].name;
        // No stray file appears in help, so nothing was unpacked beside the existing help file.
        EXPECT_EQ(QDir(inst.app + "help").entryList(QDir::Files), QStringList{"navod.txt"}) << cases[i].name;
        EXPECT_EQ(QDir(inst.outside).entryList(QDir::Files), QStringList{"soubor.txt"}) << cases[i].name;
        EXPECT_EQ(ReadFile(inst.outside + "soubor.txt"), "outside") << cases[i].name;
    }
}

TEST(Updater, ArgumentForms)
{
    // With two fields, backups default to the program folder and logs to its logs subfolder, and
    // the program folder gains a trailing slash.
    const TUpdateArgs two = ParseUpdateArgument("/t/update.list;/opt/k", "/work");
    EXPECT_EQ(two.listPath, "/t/update.list");
    EXPECT_EQ(two.appDir, "/opt/k/");
    EXPECT_EQ(two.backupDir, "/opt/k/");
    EXPECT_EQ(two.logsDir, "/opt/k/logs");
    // With four fields and empty third and fourth, backups go to the zalohy subfolder and logs to
    // logs under the working folder, unlike the two-field form.
    const TUpdateArgs four = ParseUpdateArgument("/t/l;/opt/k/;;", "/work");
    EXPECT_EQ(four.backupDir, "/opt/k/zalohy/");
    EXPECT_EQ(four.logsDir, "/work/logs");
    EXPECT_EQ(ParseUpdateArgument("/t/l;/opt/k;/b;/l", "/w").backupDir, "/b/");
}

TEST(Updater, ScreenshotStatusWindow)
{
    TUpdateWindow w;
    // The status text is the countdown line the updater shows while waiting for the program to
    // close.
    w.SetStatus(QStringLiteral("Ukončení \"Kresvolin\", čekání: 17 sekund."));
    w.show();
    EXPECT_EQ(w.windowTitle(), "Kresvolin Update");
    EXPECT_EQ(w.size(), QSize(600, 80));
    EXPECT_TRUE(kres::test::SaveScreenshot(&w, "UpdaterStatusWindow"));
}

TEST(Updater, TheProgramListensFromItsLoginDialogAndClosesOnRequest)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    ASSERT_TRUE(copyExecutable(KRES_PROGRAM_PATH, app + "Kresvolin"));
    ASSERT_TRUE(QFile::copy(KRES_AFTER_LOGIN_PATH, app + QFileInfo(KRES_AFTER_LOGIN_PATH).fileName()));
    ASSERT_TRUE(WriteFile(app + "Kresvolin.sdb", ReadFile(KRES_DATABASE_PATH)));
    QProcess program;
    program.setWorkingDirectory(app);
    program.start(app + "Kresvolin");
    ASSERT_TRUE(program.waitForStarted());
    kres::platform::TCloseRequester close;
    // The real program accepts close requests while its login dialog is up. The request ends it
    // with a normal exit and code 0.
    ASSERT_TRUE(WaitFor([&] { return close.Connect(app, program.processId()); }, 20000));
    EXPECT_EQ(close.Title(), "Přihlášení");
    ASSERT_TRUE(close.SendClose());
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(Updater, PutsBackTheProgramFileAfterAFailedDatabaseUpgrade)
{
    Installation inst;
    QProcess* running = inst.StartProgram();
    // What the database upgrade leaves: the program's backup and a one-line list.
    const QString backup = inst.backups + "2412051409_182_Kresvolin";
    ASSERT_TRUE(copyExecutable(KRES_FAKE_PROGRAM_PATH, backup, "the program before the upgrade"));
    const QByteArray before = sha1(ReadFile(backup));
    inst.WriteList(inst.Line(inst.app + "Kresvolin", backup));
    QProcess* updater = inst.StartUpdater(inst.Argument());
    ASSERT_TRUE(updater->waitForFinished(30000));
    EXPECT_EQ(updater->exitCode(), 0) << inst.Log().toStdString();
    EXPECT_TRUE(running->waitForFinished(1000));
    EXPECT_EQ(sha1(ReadFile(inst.app + "Kresvolin")), before);
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(WaitFor([&] { return inst.Started().contains(QString::fromLatin1(before)); }, 10000));
}
