// The update check, download and installation of the program against the
// stand-in, with packages made here and a recording stand-in for the updater.
#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "server/CommonHttp.h"
#include "tests/server/support/StandinProcess.h"
#include "tests/support/TestSupport.h"
#include "update/BRELKUpgrade.h"
#include "update/views/Aktualizace.h"
#include "update/views/UpdateCheck.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

using kres::test::ReadFile;
using kres::test::TStandinProcess;
using kres::test::WaitFor;
using kres::test::WriteFile;

namespace {

// One archive member. With `symlink`, `data` becomes the link target and the entry gets a Unix
// link mode; `deflate` selects compression instead of storing.
struct ZipEntry
{
    QString name;
    QByteArray data;
    bool symlink = false;
    bool deflate = false;
};

// Builds the archive in a temporary folder and returns its bytes. Any libzip failure returns an
// empty array. The folder is removed when the function returns, after the bytes have been read.
QByteArray makeZip(const QList<ZipEntry>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.zip");
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    QList<QByteArray> keep; // libzip reads the buffers when it closes
    for (const ZipEntry& e : entries) {
        keep << e.data;
        // A free flag of 0 leaves the bytes owned by `keep`, which outlives zip_close.
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t i =
            zip_file_add(z, e.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (i < 0)
            return {};
        zip_set_file_compression(z, zip_uint64_t(i), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // The Unix mode goes into the upper 16 bits of the external attributes. 0755 lets the test
        // check that the unpacked program is executable, and S_IFLNK turns the entry into a link.
        const mode_t mode = e.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0755);
        zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
    }
    if (zip_close(z) != 0)
        return {};
    return ReadFile(path);
}

// The package with the size the entry `name` declares set to `size`; its data stays.
QByteArray declareSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    // Each occurrence of the name is checked. In a local header (signature PK\3\4) the name starts
    // 30 bytes in and the uncompressed size is at offset 22; in a central header (PK\1\2) they are
    // at 46 and 24. For example, a name at byte 130 with PK\3\4 at byte 100 gets its size written
    // at byte 122. CRC and data are left unchanged.
    for (qsizetype at = zip.indexOf(name); at >= 0; at = zip.indexOf(name, at + 1)) {
        if (at >= 30 && zip.mid(at - 30, 4) == "PK\x03\x04")
            qToLittleEndian(size, zip.data() + at - 30 + 22);
        else if (at >= 46 && zip.mid(at - 46, 4) == "PK\x01\x02")
            qToLittleEndian(size, zip.data() + at - 46 + 24);
    }
    return zip;
}

// The size the package declares for `name`, as an installer reads it.
zip_uint64_t declaredSize(const QByteArray& zip, const char* name)
{
    // Opens the bytes in memory read-only and returns the size libzip reports for `name`. It
    // returns 0 when the archive cannot be opened or the entry is absent.
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &err);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &err) : nullptr;
    zip_stat_t st;
    const zip_uint64_t size = z && zip_stat(z, name, 0, &st) == 0 ? st.size : 0;
    // On success the archive owns the source. If the open failed, the source is still the caller's
    // and is freed here.
    if (z)
        zip_discard(z);
    else if (source)
        zip_source_free(source);
    zip_error_fini(&err);
    return size;
}

// Every file below `dir` with its content, links not followed; the logs left out.
QMap<QString, QByteArray> filesBelow(const QString& dir)
{
    QMap<QString, QByteArray> files;
    // NoSymLinks keeps a planted link from being read through to files outside. Hidden and System
    // make sure every other file is included.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(dir).relativeFilePath(path);
        // Logs grow on every run and would break the before/after comparison.
        if (!relative.startsWith("logs/"))
            files.insert(relative, ReadFile(path));
    }
    return files;
}

// An installation in one of the three storage modes, the stand-in serving the
// package folder, and an updater that notes how it was started.
class UpdateTest : public ::testing::Test
{
public:
    // Each test gets its own package folder served over HTTPS, and logs go to root/logs so that
    // Log() can read them.
    void SetUp() override
    {
        root = tmp.path() + "/";
        packages = root + "packages/";
        QDir().mkpath(packages);
        ASSERT_TRUE(standin.Start({"--update-dir", packages})) << standin.Output().toStdString();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        SetLogsFolder(root + "logs");
    }
    void TearDown() override
    {
        TCommonHttp::SetDefaultCaBundle({});
        ShutdownLogging();
    }

    // The storage mode follows from where the database file is written. In the app folder the mode
    // is portable, in common/Kresvolin it is programdata, and otherwise it is roaming. Each call
    // replaces `dm`, so a loop can rebuild the installation per mode.
    TDatModule& Make(const QString& mode)
    {
        folders.appDir = root + "app/";
        folders.exeName = "Kresvolin";
        folders.roamingAppData = root + "roaming/";
        folders.localAppData = root + "local/";
        folders.commonAppData = root + "common/";
        QDir().mkpath(folders.appDir);
        if (mode == "portable")
            WriteFile(folders.appDir + "Kresvolin.sdb", "db");
        else if (mode == "programdata")
            WriteFile(folders.commonAppData + "Kresvolin/Kresvolin.sdb", "db");
        else
            WriteFile(folders.roamingAppData + "Kresvolin/Kresvolin.sdb", "db");
        dm = std::make_unique<TDatModule>(folders);
        dm->dataNastaveni.Url_web = standin.HttpsBase();
        dm->dataNastaveni.Url_verze = "verze";
        // A value of 1 turns the automatic check on; the dialog test later shows that 0 makes
        // StartAfterShow return nullptr.
        dm->dataNastaveni.Aktualizace = 1;
        dm->SetIsOfflineMode(false);
        // The updater writes down its argument and the list it was given.
        updaterNotes = root + "updater-notes.txt";
        // The script writes its first argument, then the file named before the first ';'. For
        // "/t/update_v2.list;/app/;…", `${1%%;*}` gives "/t/update_v2.list". Writing to .part and
        // renaming means the notes appear only when complete.
        WriteFile(
            dm->Updater() + "update",
            QStringLiteral(
                "#!/bin/sh\n{ printf '%s\\n' \"$1\"; cat \"${1%%;*}\"; } > '%1.part' && mv '%1.part' '%1'\n")
                .arg(updaterNotes)
                .toUtf8());
        // Without the execute bit the upgrade could not start the script.
        QFile::setPermissions(dm->Updater() + "update",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return *dm;
    }

    // The real updater in place of the recording one, so that whatever a list
    // lets through really happens; the notes then tell only that it ended.
    void UseRealUpdater()
    {
        // Runs the real updater with the same argument and writes its exit status. The notes file
        // therefore exists only after the updater has ended.
        WriteFile(dm->Updater() + "update",
                  QStringLiteral("#!/bin/sh\n'%1' \"$1\"\necho $? > '%2.part' && mv '%2.part' '%2'\n")
                      .arg(KRES_UPDATER_PATH, updaterNotes)
                      .toUtf8());
    }

    QString Log()
    {
        // The logger is flushed first so the latest error is on disk; then every *.BRELK.log file
        // is joined.
        GetLog().Flush();
        QString all;
        for (const QFileInfo& f : QDir(root + "logs").entryInfoList({"*.BRELK.log"}, QDir::Files))
            all += QString::fromUtf8(ReadFile(f.absoluteFilePath()));
        return all;
    }

    void Serve(const QByteArray& package)
    {
        // The first test expects the server to offer exactly this name for version 1.91. Each call
        // overwrites the previous package.
        ASSERT_TRUE(WriteFile(packages + "kresvolin_1_91.zip", package));
    }

    // Downloads like the dialog: true when the outcome arrived.
    bool Download(TBRELKUpgrade& u)
    {
        bool found = false;
        // The slot is connected before the download starts, so a quick outcome cannot be missed.
        // Whether a package actually arrived is checked separately through HasPackage.
        QObject::connect(&u, &TBRELKUpgrade::fOnNewBRELKFound, [&] { found = true; });
        u.DownloadUpgrade();
        return WaitFor([&] { return found; }, 30000);
    }

    QTemporaryDir tmp;
    QString root, packages, updaterNotes;
    TStandinProcess standin;
    TPlatformFolders folders;
    std::unique_ptr<TDatModule> dm;
};

QList<ZipEntry> goodPackage()
{
    // Indices matter: [1] is the help file and [3] is update_v2.list, which other tests replace or
    // remove. The new list uses CRLF line ends, backslashes and a blank line. The older list
    // targets a different path, so a test can tell which list was used.
    return {
        {"Kresvolin", "#!/bin/sh\necho 1.91\n"},
        {"pomoc/navod.txt", "nový návod"},
        {"uzivatel.cfg", "cfg"},
        {"update_v2.list", "apl Kresvolin;Kresvolin\r\napl pomoc\\navod.txt;help\\navod.txt\r\n\r\n"
                           "apl uzivatel.cfg;nastaveni/uzivatel.cfg\r\n"},
        {"update.list", "apl uzivatel.cfg;uzivatel.cfg\r\n"},
    };
}

// Answers the next message box as soon as it is up, without waiting inside an event.
void answerNextBox(QObject* owner, std::function<void(QMessageBox*)> answer)
{
    // The timer is owned by `owner`, so it goes away with it if no box appears. It stops before
    // answering, so the callback runs only once.
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            answer(box);
            box->accept();
            poll->deleteLater();
        }
    });
    poll->start(50);
}

void setAge(const QString& path, int days)
{
    // Only the modification time is moved back by `days`. A failed ASSERT here returns only from
    // this helper, not from the test.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(UpdateTest, InstallsInEveryStorageModeFromTheProgramFolder)
{
    const QByteArray package = makeZip(goodPackage());
    // Each pass rebuilds the installation, and the folders are removed at the end of the pass so
    // the next mode starts clean.
    for (const QString mode : {"portable", "programdata", "roaming"}) {
        SCOPED_TRACE(mode.toStdString());
        Serve(package);
        TDatModule& d = Make(mode);
        EXPECT_EQ(d.StorageData(), mode);
        EXPECT_EQ(d.Updater(), d.AppDir()) << "one updater, beside the program";
        // Program backups are pruned by age: one is 8 days old, one is 6 days old, and a database
        // backup is also 8 days old. Only the 8-day-old program backup is expected to be removed.
        const QString eight = d.BackupDir() + "2412010101_182_Kresvolin";
        const QString six = d.BackupDir() + "2412070101_182_Kresvolin";
        const QString database = d.BackupDir() + "2412010101_182_Kresvolin.sdb";
        for (const QString& f : {eight, six, database})
            ASSERT_TRUE(WriteFile(f, "backup"));
        setAge(eight, 8);
        setAge(six, 6);
        setAge(database, 8);

        TBRELKUpgrade u(d);
        qint64 max = -1, last = -1;
        bool monotonic = true;
        // Each progress value must not fall below the previous one. Both the maximum and the last
        // value must equal the package size.
        QObject::connect(&u, &TBRELKUpgrade::fOnNewBRELKProgressMax, [&] { max = u.OnlineProgressMax(); });
        QObject::connect(&u, &TBRELKUpgrade::fOnNewBRELKProgress, [&] {
            monotonic = monotonic && u.OnlineProgress() >= last;
            last = u.OnlineProgress();
        });
        ASSERT_TRUE(Download(u));
        EXPECT_EQ(u.OnlineBRELKVersion(), "1.91");
        EXPECT_EQ(u.OnlineBRELKName(), "kresvolin_1_91.zip");
        EXPECT_TRUE(u.HasPackage()) << u.GetLastErrorMsg().toStdString();
        EXPECT_EQ(max, package.size());
        EXPECT_EQ(last, package.size());
        EXPECT_TRUE(monotonic);

        ASSERT_TRUE(u.UpgradeBRELK()) << u.GetLastErrorMsg().toStdString();
        // A non-zero size means the renamed notes file is complete.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(updaterNotes).size() > 0; }));
        const QString t = d.TempDir();
        // The first line is the argument as list;app;backups;logs. The rest are list lines
        // rewritten to target;source full paths. Kinds resolve to the program folder in every
        // mode, backslashes become slashes, and the blank line is dropped.
        const QStringList expected = {
            t + "update_v2.list;" + d.AppDir() + ";" + d.BackupDir() + ";" + d.LogsDir(),
            d.AppDir() + "Kresvolin;" + t + "Kresvolin",
            d.AppDir() + "help/navod.txt;" + t + "pomoc/navod.txt",
            d.AppDir() + "nastaveni/uzivatel.cfg;" + t + "uzivatel.cfg",
        };
        QString notes = QString::fromLocal8Bit(ReadFile(updaterNotes));
        // The list lines end in CRLF, so \r is stripped and empty parts are skipped before
        // comparing.
        notes.remove('\r');
        EXPECT_EQ(notes.split(QChar(10), Qt::SkipEmptyParts).join(QChar(10)).toStdString(),
                  expected.join(QChar(10)).toStdString());
        EXPECT_EQ(ReadFile(t + "pomoc/navod.txt"), "nový návod");
        EXPECT_TRUE(QFileInfo(t + "Kresvolin").isExecutable());
        EXPECT_FALSE(QFileInfo::exists(eight)) << "eight days old";
        EXPECT_TRUE(QFileInfo::exists(six)) << "six days old";
        EXPECT_TRUE(QFileInfo::exists(database)) << "not a program backup";

        QDir(root + "app").removeRecursively();
        QDir(root + "roaming").removeRecursively();
        QDir(root + "local").removeRecursively();
        QDir(root + "common").removeRecursively();
        QFile::remove(updaterNotes);
    }
}

TEST_F(UpdateTest, APackageThatIsIncompleteSwellsOrReachesOutOfTheProgramFolderInstallsNothing)
{
    TDatModule& d = Make("portable");
    UseRealUpdater();
    const QString t = d.TempDir();
    // Outside the program folder: a file that must stay, and a name that must not appear.
    // The space makes a full path read as a line of some unknown kind.
    const QString outside = root + "mimo program/";
    ASSERT_TRUE(WriteFile(outside + "puvodni.txt", "původní"));
    const QString spilled = root + "venku.txt";
    // A link inside the program folder points outside it; the "link on the way" case targets a
    // path through it.
    ASSERT_TRUE(QFile::link(outside, d.AppDir() + "odkaz"));

    QList<ZipEntry> badCrc = goodPackage();
    // The marker text is replaced after zipping by text of the same length. Sizes still match, but
    // the CRC no longer does. The entry is stored, not compressed, so the text appears verbatim in
    // the bytes.
    badCrc[1].data = "CRC-CHECKED-CONTENT";
    QByteArray corrupted = makeZip(badCrc);
    corrupted.replace("CRC-CHECKED-CONTENT", "CRC-CHECKED-CONTENX");
    auto withList = [](const QString& list) {
        QList<ZipEntry> p = goodPackage();
        p[3].data = list.toLocal8Bit() + "\r\n";
        return makeZip(p);
    };
    // The entry goes in at index 1 of a fresh goodPackage, so the list stays in the package.
    auto withEntry = [](const ZipEntry& e) {
        QList<ZipEntry> p = goodPackage();
        p.insert(1, e);
        return makeZip(p);
    };
    // A few kilobytes that unpack to megabytes.
    const ZipEntry swelling{"velky.bin", QByteArray(8 << 20, '\0'), false, true};
    const QByteArray understated = declareSize(withEntry(swelling), "velky.bin", 100);
    // This confirms that libzip reads the patched size. The case therefore tests that unpacking
    // counts the bytes actually produced rather than trusting the header.
    ASSERT_EQ(declaredSize(understated, "velky.bin"), 100u);
    struct Case
    {
        const char* name;
        QByteArray package;
        const char* error;
        bool truncated = false;
    };
    const QList<Case> cases = {
        {"entry ../../x", withEntry({"../../venku.txt", "x"}), "mimo svou složku"},
        {"absolute entry", withEntry({spilled, "x"}), "mimo svou složku"},
        {"symbolic link entry", withEntry({"odkaz", "/etc/passwd", true}), "symbolický odkaz"},
        {"bad CRC", corrupted, "poškozená"},
        {"truncated body", makeZip(goodPackage()), "není úplná", true},
        {"line without a space", withList(spilled + ";" + t + "pomoc/navod.txt"), "neplatnou cestu"},
        {"line of an unknown kind", withList(outside + "puvodni.txt;" + t + "pomoc/navod.txt"),
         "neplatnou cestu"},
        {"unknown kind taking a file in", withList(d.AppDir() + "vzato.txt;" + outside + "puvodni.txt"),
         "neplatnou cestu"},
        {"absolute target", withList("apl pomoc/navod.txt;" + outside + "puvodni.txt"), "neplatnou cestu"},
        {"target ../x", withList("apl pomoc/navod.txt;../mimo program/puvodni.txt"), "neplatnou cestu"},
        {"source ../x", withList("apl ../mimo program/puvodni.txt;vzato.txt"), "neplatnou cestu"},
        {"link on the way", withList("apl pomoc/navod.txt;odkaz/puvodni.txt"), "neplatnou cestu"},
        {"semicolon splitting the line", withList("apl Kresvolin;x;" + outside + "puvodni.txt"),
         "neplatnou cestu"},
        {"source not in the package", withList("apl Kresvolin;Kresvolin\r\napl chybi.txt;chybi.txt"),
         "neobsahuje soubor"},
        {"source named twice", withList("apl Kresvolin;Kresvolin\r\napl Kresvolin;Kresvolin2"), "vícekrát"},
        {"the database", withList("dat Kresvolin;Kresvolin.sdb"), "Kresvolin.sdb"},
        {"the machine settings", withList("dat Kresvolin;Kresvolin.ini"), "Kresvolin.ini"},
        {"entries declared past the bound", withEntry(swelling), "po rozbalení"},
        {"entry larger than declared", understated, "po rozbalení"},
    };
    const QMap<QString, QByteArray> before = filesBelow(d.AppDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.package.isEmpty());
        Serve(c.package);
        // The rule is set on every pass, so the truncated case's malformed body does not carry
        // over to the next case.
        ASSERT_TRUE(standin.SetRule("update-download", c.truncated ? QJsonObject{{"malformed", true}}
                                                                   : QJsonObject{{"times", 0}}));
        TBRELKUpgrade u(d);
        ASSERT_TRUE(Download(u));
        // If a package were wrongly accepted, the real updater would run. Waiting for it lets the
        // file checks below see what it did.
        const bool installed = u.UpgradeBRELK();
        EXPECT_FALSE(installed);
        // Let the updater show what it did with the list.
        if (installed) {
            EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(updaterNotes); }, 30000));
        }
        EXPECT_TRUE(u.GetLastErrorMsg().contains(QString::fromUtf8(c.error)))
            << u.GetLastErrorMsg().toStdString();
        // The same message must also reach the log.
        EXPECT_TRUE(Log().contains(u.GetLastErrorMsg())) << Log().toStdString();
        EXPECT_TRUE(filesBelow(outside) == (QMap<QString, QByteArray>{{"puvodni.txt", "původní"}}))
            << filesBelow(outside).keys().join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(spilled));
        EXPECT_TRUE(filesBelow(d.AppDir()) == before)
            << "nothing unpacked, nothing replaced: "
            << filesBelow(d.AppDir()).keys().join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(updaterNotes)) << "the updater never started";
        QFile::remove(updaterNotes);
    }
    {
        // A folder link inside the unpack folder must not let an entry out either.
        ASSERT_TRUE(QFile::link(outside, t + "ven"));
        Serve(withEntry({"ven/puvodni.txt", "x"}));
        TBRELKUpgrade u(d);
        ASSERT_TRUE(Download(u));
        EXPECT_FALSE(u.UpgradeBRELK());
        EXPECT_EQ(ReadFile(outside + "puvodni.txt"), "původní");
    }
}

TEST(UpdateList, LinesBecomeFullPathsInsideTheProgramFolderOrRefuseThePackage)
{
    QTemporaryDir dir;
    // For example, "cfg uzivatel.cfg;nast.cfg" in portable mode becomes
    // a+"nast.cfg;"+t+"uzivatel.cfg". The line "kind source;target" turns into "target;source"
    // with full paths.
    const QString a = dir.path() + "/app/", t = a + "temp/", home = dir.path() + "/home/";
    // Portable: every kind stands for the program folder; otherwise the user's
    // folders lie outside it, where the updater may not write.
    const TUpdateFolders portable{a, a, a, a, t};
    const TUpdateFolders roaming{a, home + "roaming/", home + "local/", dir.path() + "/common/", t};
    // Full paths of the unpacked files; every source a line names must be one of them.
    const QSet<QString> packaged = {t + "Kresvolin", t + "pomoc/navod.txt", t + "uzivatel.cfg"};
    struct Case
    {
        const char* name;
        const TUpdateFolders& folders;
        QStringList lines;
        QStringList rewritten; // empty: refused with `error`
        const char* error = "";
    };
    const QList<Case> cases = {
        {"kinds and separators",
         portable,
         {"apl Kresvolin;Kresvolin", "", "apl pomoc\\navod.txt;help\\navod.txt", "cfg uzivatel.cfg;nast.cfg"},
         {a + "Kresvolin;" + t + "Kresvolin", a + "help/navod.txt;" + t + "pomoc/navod.txt",
          a + "nast.cfg;" + t + "uzivatel.cfg"}},
        {"already full paths",
         portable,
         {a + "./bin/Kresvolin;" + t + "Kresvolin"},
         {a + "bin/Kresvolin;" + t + "Kresvolin"}},
        {"the user's folder",
         roaming,
         {"apl Kresvolin;Kresvolin", "usr uzivatel.cfg;nast.cfg"},
         {},
         "mimo složku programu"},
        {"the local folder", roaming, {"loc uzivatel.cfg;nast.cfg"}, {}, "mimo složku programu"},
        {"the data folder", roaming, {"dat uzivatel.cfg;nast.cfg"}, {}, "mimo složku programu"},
        {"a folder as the target", portable, {"apl Kresvolin;temp"}, {}, "složku"},
        {"a full path that is not two fields", portable, {a + "Kresvolin"}, {}, "neplatnou cestu"},
        {"nothing but blank lines", portable, {"", " "}, {}, "prázdný"},
    };
    ASSERT_TRUE(QDir().mkpath(t));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `out` is pre-filled so the test can show that a refusal leaves it untouched.
        QStringList out = {"unchanged"};
        QString error;
        const bool ok = RewriteUpdateList(c.lines, c.folders, packaged, out, error);
        EXPECT_EQ(ok, !c.rewritten.isEmpty()) << error.toStdString();
        EXPECT_EQ(out, ok ? c.rewritten : QStringList{"unchanged"});
        // Any string contains the default empty error, so this check only bites in refused cases.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST_F(UpdateTest, WithoutTheSecondListTheFirstIsUsed)
{
    // The older list alone is used when the newer one is missing.
    QList<ZipEntry> p = goodPackage();
    // Index 3 is update_v2.list, so only update.list remains.
    p.removeAt(3);
    Serve(makeZip(p));
    TDatModule& d = Make("portable");
    TBRELKUpgrade u(d);
    ASSERT_TRUE(Download(u));
    ASSERT_TRUE(u.UpgradeBRELK()) << u.GetLastErrorMsg().toStdString();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(updaterNotes).size() > 0; }));
    // The recording updater's first line starts with the list it was given.
    EXPECT_TRUE(QString::fromLocal8Bit(ReadFile(updaterNotes)).startsWith(d.TempDir() + "update.list;"));
}

TEST_F(UpdateTest, TheServersAnswerDecidesWhetherTheDialogIsOffered)
{
    struct Case
    {
        QByteArray answer;
        QString ver;
        bool offered;
    };
    // Only "Version " or "Version:" with surrounding spaces and CRLF parses. Lowercase and error
    // answers give an empty version. Only 1.91 leads to an offer.
    const QList<Case> cases = {
        {"Version 1.90", "1.90", false},
        {"Version 1.91", "1.91", true},
        {"  Version:1.91 \r\n", "1.91", true},
        {"version 1.91", "", false},
        {"Error: nic", "", false},
    };
    TDatModule& d = Make("portable");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        ASSERT_TRUE(standin.SetRule("update-check", {{"body", QString::fromUtf8(c.answer)}}));
        QWidget window;
        // Returns the check object, or nullptr when the settings turn the check off or the module
        // is offline, as shown at the end of this test.
        TUpdateCheck* check = TUpdateCheck::StartAfterShow(&window, d, {});
        ASSERT_NE(check, nullptr);
        bool checked = false;
        QObject::connect(check, &TUpdateCheck::Checked, [&] { checked = true; });
        ASSERT_TRUE(WaitFor([&] { return checked; }));
        EXPECT_EQ(check->Ver(), c.ver);
        EXPECT_EQ(check->TimerA()->isActive(), c.offered);
        EXPECT_EQ(check->TimerA()->interval(), 5000);
        if (!c.offered)
            continue;
        // When the timer fires the dialog opens with the offered version.
        QString shown;
        // Fires 500 ms after the 5 s timer, reads the version the modal dialog shows, and rejects
        // it so the loop can go on.
        QTimer::singleShot(5500, [&] {
            if (auto* dlg = qobject_cast<TAktualizace*>(QApplication::activeModalWidget())) {
                shown = dlg->VerzeAkt();
                dlg->reject();
            }
        });
        EXPECT_TRUE(WaitFor([&] { return !shown.isEmpty(); }, 8000));
        EXPECT_EQ(shown, "1.91");
    }
    d.dataNastaveni.Aktualizace = 0;
    QWidget window;
    EXPECT_EQ(TUpdateCheck::StartAfterShow(&window, d, {}), nullptr) << "the settings ask for no check";
    d.dataNastaveni.Aktualizace = 1;
    d.SetIsOfflineMode(true);
    EXPECT_EQ(TUpdateCheck::StartAfterShow(&window, d, {}), nullptr) << "offline";
}

TEST_F(UpdateTest, TheActionSaysWhenThereIsNothingNew)
{
    TDatModule& d = Make("portable");
    ASSERT_TRUE(standin.SetRule("update-check", {{"body", "Version 1.90"}}));
    QString text;
    QWidget window;
    // The box is answered from a timer, so the text is caught even if Offer waits on it.
    answerNextBox(&window, [&](QMessageBox* box) { text = box->text(); });
    TUpdateCheck::Offer(&window, d, {});
    EXPECT_EQ(text, "Nebyly nalezeny žádné aktualizace");
}

TEST_F(UpdateTest, AFailedDownloadGivesTheButtonBack)
{
    TDatModule& d = Make("portable");
    // A running status synchronisation is stopped before the download starts.
    bool synchRunning = true;
    int sizeRequestsAtStop = -1;
    TUpdateHooks hooks;
    hooks.synchRunning = [&] { return synchRunning; };
    // The number of size requests is recorded at the moment of stopping. A value of 0 proves the
    // stop comes before the download's first request.
    hooks.synchStopAll = [&] {
        synchRunning = false;
        sizeRequestsAtStop = int(standin.Requests("update-size").size());
    };
    // No package on the server: the size request already fails.
    TAktualizace dialog(d, hooks);
    dialog.SetVerzeAkt("1.91");
    dialog.show();
    ASSERT_TRUE(standin.SetRule("update-check", {{"body", "Version 1.91"}}));
    QString error;
    // When the error box is up, the installing flag must already be cleared.
    answerNextBox(&dialog, [&](QMessageBox* box) {
        error = box->text();
        EXPECT_FALSE(TAktualizace::Installing());
    });
    dialog.Button()->click();
    // Right after the click the flag is set and the button is disabled. A failure must undo both.
    EXPECT_TRUE(TAktualizace::Installing());
    EXPECT_FALSE(dialog.Button()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dialog.Button()->isEnabled(); }, 30000));
    // The server's HTTP reason phrase is shown as the error text.
    EXPECT_EQ(error, "Not Found");
    EXPECT_FALSE(TAktualizace::Installing());
    EXPECT_FALSE(synchRunning);
    EXPECT_EQ(sizeRequestsAtStop, 0);
    EXPECT_GT(int(standin.Requests("update-size").size()), 0);
}
