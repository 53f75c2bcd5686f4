// The whole update with real programs: a running Kresvolin, the update dialog
// downloading the package the build made from the stand-in, the updater
// closing and replacing the program, trellop replacing the updater, and the
// new version started in its place.
#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "platform/CloseRequest.h"
#include "server/CommonHttp.h"
#include "tests/server/support/StandinProcess.h"
#include "tests/support/TestSupport.h"
#include "update/BRELKUpgrade.h"
#include "update/views/Aktualizace.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <zip.h>

using kres::test::ReadFile;
using kres::test::TStandinProcess;
using kres::test::WaitFor;
using kres::test::WriteFile;

namespace {

// Copies by reading the whole file and writing it back, then makes the copy readable, writable and
// executable by its owner. An empty source counts as a failure, so a missing build output makes
// this return false instead of producing an empty executable.
bool copyExecutable(const QString& from, const QString& to)
{
    const QByteArray data = ReadFile(from);
    return !data.isEmpty() && WriteFile(to, data) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Returns the full content of the zip entry `name`. It returns an empty array when the archive
// cannot be opened, when the entry is absent, or when fewer bytes than the stat size are read. An
// entry that is present but empty looks the same as a failure.
QByteArray entryOf(const QString& zipPath, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    zip_stat_t st;
    QByteArray out;
    if (zip_stat(z, name, 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen(z, name, 0);
        // A short read clears `out`, so callers only ever get complete entry data.
        if (!f || zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        if (f)
            zip_fclose(f);
    }
    // The archive was opened read-only, so discarding it releases it without writing anything.
    zip_discard(z);
    return out;
}

// The hex text of the hash keeps failure messages readable when two program files are compared.
QByteArray sha1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

} // namespace

TEST(UpdateE2E, TheOfferedVersionIsDownloadedInstalledAndStartedInPlaceOfTheRunningProgram)
{
    // The package is the one the build placed in KRES_UPDATE_DIR for the next version. Its program
    // and updater entries are read first so the installed files can later be compared with them by
    // hash.
    const QString package =
        QStringLiteral(KRES_UPDATE_DIR "/") + TBRELKUpgrade::PackageName(QStringLiteral(KRES_NEXT_VERSION));
    const QByteArray newProgram = entryOf(package, "Kresvolin");
    const QByteArray newUpdater = entryOf(package, "update");
    // Without these checks, the later hash comparisons would be made against the hash of empty
    // data.
    ASSERT_FALSE(newProgram.isEmpty()) << package.toStdString();
    ASSERT_FALSE(newUpdater.isEmpty());

    TStandinProcess standin;
    ASSERT_TRUE(standin.Start({"--update-dir", KRES_UPDATE_DIR})) << standin.Output().toStdString();
    // A slow line, so that the download can be watched.
    ASSERT_TRUE(
        standin.SetRule("update-download", {{"bytes_per_second", double(QFileInfo(package).size() / 3)}}));
    TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());

    // A portable installation of this build, running.
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    ASSERT_TRUE(copyExecutable(KRES_PROGRAM_PATH, app + "Kresvolin"));
    ASSERT_TRUE(copyExecutable(KRES_UPDATER_PATH, app + "update"));
    ASSERT_TRUE(copyExecutable(KRES_TRELLOP_PATH, app + "trellop"));
    ASSERT_TRUE(QFile::copy(KRES_AFTER_LOGIN_PATH, app + QFileInfo(KRES_AFTER_LOGIN_PATH).fileName()));
    ASSERT_TRUE(WriteFile(app + "Kresvolin.sdb", ReadFile(KRES_DATABASE_PATH)));
    // The database is read back from the copy, so the "the data stays" check compares against
    // exactly what was installed.
    const QByteArray database = ReadFile(app + "Kresvolin.sdb");
    QProcess running;
    running.setWorkingDirectory(app);
    running.start(app + "Kresvolin");
    ASSERT_TRUE(running.waitForStarted());
    {
        // Connecting succeeds only once the running program accepts close requests, so the update
        // starts only after that point. The probe is scoped so that it is gone before the updater
        // connects.
        kres::platform::TCloseRequester probe;
        ASSERT_TRUE(WaitFor([&] { return probe.Connect(app, running.processId()); }, 20000));
    }

    // This process plays the program's update dialog on the same installation.
    TPlatformFolders folders;
    folders.appDir = app;
    folders.exeName = "Kresvolin";
    TDatModule dm(folders);
    // The database lies beside the program, so the module must see a portable installation.
    ASSERT_EQ(dm.StorageData(), "portable");
    dm.dataNastaveni.Url_web = standin.HttpsBase();
    dm.dataNastaveni.Url_verze = "verze";
    dm.SetIsOfflineMode(false);

    {
        // A separate upgrade object confirms that the server offers the next version and that it
        // differs from this build's version, so the dialog has something to install.
        TBRELKUpgrade check(dm);
        ASSERT_TRUE(check.TestUpgrades()) << check.GetLastErrorMsg().toStdString();
        EXPECT_EQ(check.OnlineBRELKVersion(), KRES_NEXT_VERSION);
        EXPECT_NE(check.OnlineBRELKVersion(), kres::app::Version());
    }
    bool ended = false;
    TUpdateHooks hooks;
    // The hook replaces ending this test process. When set, it shows that the dialog has handed
    // the installation on to the updater.
    hooks.endApplication = [&] { ended = true; };
    TAktualizace dialog(dm, hooks);
    dialog.SetVerzeAkt(KRES_NEXT_VERSION);
    dialog.show();
    // An error box would stop the run: note its text and go on to fail.
    QString error;
    QTimer boxes;
    // This polls every 100 ms for a modal box. Accepting the box lets the event loop continue, so
    // the WaitFor below sees the error instead of blocking inside the box.
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            error = box->text();
            box->accept();
        }
    });
    boxes.start(100);
    dialog.Button()->click();
    QProgressBar* bar = dialog.ProgressBar();
    // The throttled rate makes the download take about three seconds, so the bar is caught part
    // way. For example, with a maximum of 900 the value must lie between 226 and 674.
    ASSERT_TRUE(WaitFor(
        [&] { return bar->value() > bar->maximum() / 4 && bar->value() < bar->maximum() * 3 / 4; }, 30000))
        << bar->value() << " of " << bar->maximum();
    EXPECT_FALSE(dialog.Button()->isEnabled());
    EXPECT_TRUE(kres::test::SaveScreenshot(&dialog, "UpdateDialogDownloading"));
    // 60 s covers the rest of the download plus unpacking; a reported error ends the wait early.
    ASSERT_TRUE(WaitFor([&] { return ended || !error.isEmpty(); }, 60000));
    ASSERT_TRUE(ended) << error.toStdString() << " | " << dialog.Upgrade().OnlineBRELKVersion().toStdString()
                       << " " << dialog.Upgrade().HasPackage() << " " << dialog.Upgrade().OnlineProgress()
                       << "/" << dialog.Upgrade().OnlineProgressMax();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(TAktualizace::Installing());

    // The updater asked the running program to close: its login dialog went.
    ASSERT_TRUE(running.waitForFinished(30000));
    EXPECT_EQ(running.exitCode(), 0);

    // The new version runs in its place and reports its version.
    const QString debugLog = dm.LogsDir() + "debug.log";
    ASSERT_TRUE(WaitFor(
        [&] {
            return QString::fromUtf8(ReadFile(debugLog))
                .contains(QStringLiteral("Spuštěn program Kresvolin " KRES_NEXT_VERSION));
        },
        30000))
        << ReadFile(debugLog).toStdString();
    EXPECT_EQ(sha1(ReadFile(app + "Kresvolin")), sha1(newProgram));
    // The updater cannot overwrite its own running file, so trellop replaces it after the updater
    // has ended. That is why this is waited for instead of checked at once.
    ASSERT_TRUE(WaitFor([&] { return sha1(ReadFile(app + "update")) == sha1(newUpdater); }, 30000))
        << "trellop put the new updater in place";
    EXPECT_FALSE(QFileInfo::exists(app + "update.new"));
    EXPECT_EQ(ReadFile(app + "Kresvolin.sdb"), database) << "the data stays";
    EXPECT_FALSE(QFileInfo::exists(dm.TempDir() + "update_v2.list"));

    // Exactly one process runs from the installation's program file: the restarted one.
    const QList<qint64> restarted = kres::platform::FindProcessesByExecutable(app + "Kresvolin");
    ASSERT_EQ(restarted.size(), 1);
    kres::platform::TCloseRequester close;
    // The restarted program answers with the title of its login dialog. The close request then
    // ends it, so no process outlives the test.
    ASSERT_TRUE(WaitFor([&] { return close.Connect(app, restarted[0]); }, 20000));
    EXPECT_EQ(close.Title(), "Přihlášení");
    EXPECT_TRUE(close.SendClose());
    EXPECT_TRUE(WaitFor([&] { return !kres::platform::ProcessRunning(restarted[0]); }, 10000));
    TCommonHttp::SetDefaultCaBundle({});
}
