/*
 * Checks what constructing a TDatModule from a set of platform folders does. It picks portable,
 * machine-wide or roaming storage from where the database file lies and whether the machine-wide
 * folder exists and accepts writes. It then runs the database migration, creates the working
 * folders and seeds the user options file. The fixture builds those folders under one temporary
 * directory, and the user, local and pd helpers give the folders the module is expected to derive
 * from them. Looping tests wipe the tree and call SetUp again, so each case starts from the same
 * layout before make() runs a whole start.
 */
#include "core/DatModule.h"
#include "core/Options.h"

#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kres::test::ReadFile;
using kres::test::WriteFile;

namespace {

// Temporary folders stand in for the program folder and the special folders.
class DatModuleTest : public ::testing::Test
{
public:
    // Only the program and common folders are made here, so the module must create the roaming and
    // local ones itself; the portable test relies on local staying absent. roamingAppData has no
    // trailing slash while the others have one, yet user() expects a single separator, so the
    // module has to join both forms.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/";
        folders.appDir = root + "app/";
        folders.exeName = "Kresvolin";
        folders.roamingAppData = root + "roaming";
        folders.localAppData = root + "local/";
        folders.commonAppData = root + "common/";
        ASSERT_TRUE(QDir().mkpath(folders.appDir));
        ASSERT_TRUE(QDir().mkpath(folders.commonAppData));
    }
    QString user() const { return root + "roaming/Kresvolin/"; }
    QString local() const { return root + "local/Kresvolin/"; }
    QString pd() const { return root + "common/Kresvolin/"; }
    QString app() const { return folders.appDir; }
    // Each call constructs a new module, which performs the complete start sequence; calling it
    // twice stands for a second program start over the same folders.
    std::unique_ptr<TDatModule> make() { return std::make_unique<TDatModule>(folders); }
    // In every layout the logs folder is new to the test, so an empty result means the start wrote
    // no debug line.
    QString debugLog(const TDatModule& dm) { return QString::fromUtf8(ReadFile(dm.LogsDir() + "debug.log")); }
    // Tests run as root, where permission bits do not stop writes; a folder
    // named like the write test's probe file makes that test fail instead.
    void makePdUnwritable() { ASSERT_TRUE(QDir().mkpath(pd() + "write_test.tmp")); }

    QTemporaryDir tmp;
    QString root;
    TPlatformFolders folders;
};

// Expected value of every path getter; storage is the mode name StorageData returns, and
// "portable" there also fixes the expected IsPortable.
struct Layout
{
    QString storage, db, user, local, progData, updater, tmpDir, logs, data, temp, backup, logo;
};

void expectLayout(const TDatModule& dm, const Layout& l)
{
    EXPECT_EQ(dm.StorageData(), l.storage);
    EXPECT_EQ(dm.DbPath(), l.db);
    EXPECT_EQ(dm.UserDir(), l.user);
    EXPECT_EQ(dm.LocalDir(), l.local);
    EXPECT_EQ(dm.ProgDataDir(), l.progData);
    EXPECT_EQ(dm.Updater(), l.updater);
    EXPECT_EQ(dm.TmpDir(), l.tmpDir);
    EXPECT_EQ(dm.LogsDir(), l.logs);
    EXPECT_EQ(dm.DataDir(), l.data);
    EXPECT_EQ(dm.TempDir(), l.temp);
    EXPECT_EQ(dm.BackupDir(), l.backup);
    EXPECT_EQ(dm.LogoDir(), l.logo);
    EXPECT_EQ(dm.IsPortable(), l.storage == "portable");
    // Besides comparing paths, the check requires the working folders, including skeny under the
    // local folder, to exist and the options file to be seeded, so every layout case also proves
    // that start created them.
    for (const QString& dir : {l.tmpDir, l.logs, l.data, l.temp, l.backup, l.logo, l.local + "skeny/"})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_TRUE(QFileInfo(l.user + "Kresvolin.xml").isFile());
}

// The database beside the program wins over one in roaming, and every folder collapses to the
// program folder. Neither the roaming database nor the local and machine-wide trees are touched.
TEST_F(DatModuleTest, PortableInstallKeepsEverythingBesideTheProgram)
{
    ASSERT_TRUE(WriteFile(app() + "Kresvolin.sdb", "db"));
    ASSERT_TRUE(WriteFile(root + "roaming/Kresvolin/Kresvolin.sdb", "roaming db"));
    auto dm = make();
    const QString a = app();
    expectLayout(*dm, {"portable", a + "Kresvolin.sdb", a, a, a, a, a + "tmp/", a + "logs/", a + "data/",
                       a + "temp/", a + "zalohy/", a + "loga/"});
    EXPECT_EQ(dm->AppDir(), a);
    EXPECT_EQ(dm->HelpDir(), a + "help/");
    EXPECT_EQ(dm->SkinDir(), a + "skin/");
    EXPECT_EQ(dm->ExeName(), "Kresvolin");
    EXPECT_EQ(dm->MigrationCode(), 0);
    EXPECT_EQ(dm->MigrationMessage(), "Portable režim – migrace se neprovádí.");
    EXPECT_EQ(ReadFile(root + "roaming/Kresvolin/Kresvolin.sdb"), "roaming db");
    EXPECT_FALSE(QFileInfo::exists(root + "local"));
    EXPECT_FALSE(QFileInfo::exists(pd()));
    // A portable start is treated as offline and leaves the user signed out.
    EXPECT_TRUE(dm->IsOfflineMode());
    EXPECT_FALSE(dm->dataApl.Prihlasen);
}

TEST_F(DatModuleTest, MachineWideDatabase)
{
    ASSERT_TRUE(WriteFile(pd() + "Kresvolin.sdb", "db"));
    auto dm = make();
    // Per-user scratch folders (tmp, logs, data) go to the local folder, while temp, backups and
    // logos share the machine-wide folder with the database.
    expectLayout(*dm,
                 {"programdata", pd() + "Kresvolin.sdb", user(), local(), pd(), app(), local() + "tmp/",
                  local() + "logs/", local() + "data/", pd() + "temp/", pd() + "zalohy/", pd() + "loga/"});
    EXPECT_EQ(dm->MigrationCode(), 0);
    // A machine-wide database with no roaming one counts as a clean install, so the state file
    // starts with 1.
    EXPECT_EQ(ReadFile(pd() + "migration.state").left(2), "1\n");
}

// SetUp makes only the common root, not its subfolder, so the machine-wide folder is missing and
// the legacy layout applies. The database stays put, temp and backups go local, logos stay in
// roaming, and no machine-wide folder is created.
TEST_F(DatModuleTest, RoamingDatabaseWithoutMachineWideFolder)
{
    ASSERT_TRUE(WriteFile(user() + "Kresvolin.sdb", "db"));
    auto dm = make();
    expectLayout(*dm, {"roaming", user() + "Kresvolin.sdb", user(), local(), user(), app(), local() + "tmp/",
                       local() + "logs/", local() + "data/", local() + "temp/", local() + "zalohy/",
                       user() + "loga/"});
    EXPECT_EQ(dm->MigrationMessage(), "ProgramData neexistuje – běží legacy režim (Roaming).");
    EXPECT_EQ(ReadFile(user() + "Kresvolin.sdb"), "db");
    EXPECT_FALSE(QFileInfo::exists(pd()));
}

// An existing, writable machine-wide folder makes the first start move the roaming database there
// (code 1) and then use the machine-wide layout.
TEST_F(DatModuleTest, RoamingDatabaseMovesIntoWritableMachineWideFolder)
{
    ASSERT_TRUE(WriteFile(user() + "Kresvolin.sdb", "db"));
    ASSERT_TRUE(QDir().mkpath(pd()));
    auto dm = make();
    EXPECT_EQ(dm->MigrationCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(user() + "Kresvolin.sdb"));
    expectLayout(*dm,
                 {"programdata", pd() + "Kresvolin.sdb", user(), local(), pd(), app(), local() + "tmp/",
                  local() + "logs/", local() + "data/", pd() + "temp/", pd() + "zalohy/", pd() + "loga/"});
    EXPECT_EQ(ReadFile(pd() + "Kresvolin.sdb"), "db");
}

// Logos stored beside the roaming database are found in the logo folder of
// the machine-wide layout, on the start that moves the database and on a
// later one when an earlier version had moved it without them.
TEST_F(DatModuleTest, SenderLogosFollowTheMovedDatabase)
{
    // With earlier set, a machine-wide database with state 2 is planted and the logos stay in
    // roaming, so moving logos must not depend on the database moving during this same start.
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "moved by an earlier version" : "moved now");
        QDir(root).removeRecursively();
        SetUp();
        ASSERT_TRUE(QDir().mkpath(pd()));
        if (earlier) {
            ASSERT_TRUE(WriteFile(pd() + "Kresvolin.sdb", "db"));
            ASSERT_TRUE(WriteFile(pd() + "migration.state", "2\n"));
        } else {
            ASSERT_TRUE(WriteFile(user() + "Kresvolin.sdb", "db"));
        }
        ASSERT_TRUE(WriteFile(user() + "loga/240101120000042.jpg", "logo"));
        auto dm = make();
        EXPECT_EQ(dm->LogoDir(), pd() + "loga/");
        EXPECT_EQ(ReadFile(dm->LogoDir() + "240101120000042.jpg"), "logo");
        EXPECT_TRUE(debugLog(*dm).contains("Loga přesunuta do ProgramData: 1"));
    }
}

// Whether or not a roaming database exists, a machine-wide folder that refuses writes gives code 2
// and the roaming layout. The machine-wide database is left as it was and is not copied into
// roaming.
TEST_F(DatModuleTest, UnwritableMachineWideFolderFallsBackToRoaming)
{
    struct Case
    {
        const char* name;
        bool roamingDb;
    } cases[] = {{"roaming database present", true}, {"only machine-wide database", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        SetUp();
        ASSERT_TRUE(WriteFile(pd() + "Kresvolin.sdb", "machine"));
        if (c.roamingDb) {
            ASSERT_TRUE(WriteFile(user() + "Kresvolin.sdb", "roaming"));
        }
        makePdUnwritable();
        auto dm = make();
        EXPECT_EQ(dm->MigrationCode(), 2);
        EXPECT_TRUE(dm->MigrationMessage().startsWith("Nelze zapisovat do ProgramData."));
        expectLayout(*dm, {"roaming", user() + "Kresvolin.sdb", user(), local(), user(), app(),
                           local() + "tmp/", local() + "logs/", local() + "data/", local() + "temp/",
                           local() + "zalohy/", user() + "loga/"});
        EXPECT_EQ(ReadFile(pd() + "Kresvolin.sdb"), "machine");
        EXPECT_EQ(QFileInfo::exists(user() + "Kresvolin.sdb"), c.roamingDb);
    }
}

// The user options file comes from an existing user file, else the machine-wide copy, else
// defaults. Each fallback writes its own debug line naming the user folder, and keeping an
// existing user file logs nothing.
TEST_F(DatModuleTest, SeedsTheUserOptionsFile)
{
    const QByteArray machineOptions = "<kresvolin><IDEStyle>Dark</IDEStyle></kresvolin>";
    struct Case
    {
        const char* name;
        std::function<void(DatModuleTest&)> setup;
        QString style;
        QString logLine; // %U is the user folder
    } cases[] = {
        {"copied from the machine-wide folder",
         [&](DatModuleTest& t) { WriteFile(t.pd() + "Kresvolin.xml", machineOptions); }, "Dark",
         "Nastaveny vychozi defaultni config z ProgramData do %U"},
        {"machine-wide folder without options", [](DatModuleTest& t) { QDir().mkpath(t.pd()); }, "Windows",
         "CHYBA: XML_OPTION v ProgramData nenalezen, vytvoren prazdny profil %U"},
        {"no machine-wide folder", [](DatModuleTest&) {}, "Windows",
         "CHYBA: ProgramData slozka nenalezena, vytvoren prazdny profil %U"},
        {"user file kept",
         [&](DatModuleTest& t) {
             WriteFile(t.pd() + "Kresvolin.xml", machineOptions);
             WriteFile(t.user() + "Kresvolin.xml", "<kresvolin><IDEStyle>Light</IDEStyle></kresvolin>");
         },
         "Light", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        SetUp();
        c.setup(*this);
        auto dm = make();
        EXPECT_EQ(dm->xmloptions().IDEStyle(), c.style);
        const QString log = debugLog(*dm);
        if (c.logLine.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        } else {
            const QString want = QString(c.logLine).replace("%U", user());
            // The blank before and newline after pin the text as the whole message of a log line,
            // following the date and time.
            EXPECT_TRUE(log.contains(" " + want + "\n")) << log.toStdString();
        }
        if (QString(c.name) == "machine-wide folder without options") {
            // With a machine-wide folder but no options in it, the user file holds exactly the
            // default content.
            EXPECT_EQ(ReadFile(user() + "Kresvolin.xml"), TOptions::DefaultContent());
        }
    }
}

// Destroying the module writes the options back. reset() ends the first module before the second
// start reads the file, so the value can only survive through that save.
TEST_F(DatModuleTest, OptionsSavedWhenDestroyed)
{
    auto dm = make();
    dm->xmloptions().SetPdfDir("/home/uživatel/Dokumenty");
    dm.reset();
    EXPECT_EQ(make()->xmloptions().PdfDir(), "/home/uživatel/Dokumenty");
}

// An unclosed XML document cannot be parsed. Start copies it unchanged to a .damaged file, writes
// default content in its place, falls back to the default style and names the kept file in the
// debug log.
TEST_F(DatModuleTest, DamagedOptionsFileIsKeptAsideAndReplaced)
{
    const QByteArray damaged = "<kresvolin><path><pdf_dir>/data";
    ASSERT_TRUE(WriteFile(user() + "Kresvolin.xml", damaged));
    auto dm = make();
    EXPECT_EQ(dm->xmloptions().IDEStyle(), "Windows");
    EXPECT_EQ(ReadFile(user() + "Kresvolin.xml.damaged"), damaged);
    EXPECT_EQ(ReadFile(user() + "Kresvolin.xml"), TOptions::DefaultContent());
    EXPECT_TRUE(debugLog(*dm).contains("Kresvolin.xml.damaged")) << debugLog(*dm).toStdString();
}

// Opravneni is a string of flags in which each TOpravneni value checks one character, and only a
// '1' at that index grants. The cases place oPristup at 0, oSuperUser at 1 and oNovaZakazka at 2,
// rising to index 7. A string too short to reach the index (as "11" for index 2) or any other
// character there (as 'x') denies; characters at other positions do not matter.
TEST_F(DatModuleTest, PermissionPositions)
{
    auto dm = make();
    struct Case
    {
        QString flags;
        TOpravneni opr;
        bool granted;
    } cases[] = {
        {"1", oPristup, true},          {"0", oPristup, false},      {"", oPristup, false},
        {"01", oSuperUser, true},       {"001", oNovaZakazka, true}, {"0001", oPrehledZak, true},
        {"00001", oPrehledMat, true},   {"000001", oVelmora, true},  {"0000011", oKVARN, false},
        {"00000001", oKVARN, true},     {"1111111", oKVARN, false},  {"11111110", oKVARN, false},
        {"111110111", oVelmora, false}, {"1x", oSuperUser, false},   {"11", oNovaZakazka, false},
    };
    for (const Case& c : cases) {
        dm->dataApl.Opravneni = c.flags;
        EXPECT_EQ(dm->isAccessUser(c.opr), c.granted) << c.flags.toStdString() << " / " << int(c.opr);
    }
    struct KCase
    {
        QString flags;
        bool granted;
    } kcases[] = {{"1", true}, {"10", true}, {"0", false}, {"", false}};
    // With every main flag set, hArchivace follows the first character of KvarnOpravneni: "10"
    // grants, so later characters are ignored, and an empty string denies.
    dm->dataApl.Opravneni = "11111111";
    for (const KCase& c : kcases) {
        dm->dataApl.KvarnOpravneni = c.flags;
        EXPECT_EQ(dm->isAccessUser(hArchivace), c.granted) << c.flags.toStdString();
    }
    EXPECT_EQ(TDatModule::GetVersionApl(), 190);
    EXPECT_EQ(dm->VersionApl(), 190);
}

// Log appends a line; passing true as the second argument truncates the file first, so only that
// line remains.
TEST_F(DatModuleTest, DebugLogAppendsOrStartsAnew)
{
    auto dm = make();
    const QString file = dm->LogsDir() + "debug.log";
    QFile::remove(file);
    dm->Log("první");
    dm->Log("druhý");
    QStringList lines = QString::fromUtf8(ReadFile(file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Date in the regional short format, time, one blank, the text.
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    const QRegularExpression layout("^" + QRegularExpression::escape(date) + R"( \d\d:\d\d:\d\d (.*)$)");
    EXPECT_EQ(layout.match(lines[0]).captured(1), "první");
    EXPECT_EQ(layout.match(lines[1]).captured(1), "druhý");

    dm->Log("třetí", true);
    lines = QString::fromUtf8(ReadFile(file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(layout.match(lines[0]).captured(1), "třetí");

    // A logs folder that cannot exist loses the line quietly.
    ASSERT_TRUE(QDir(dm->LogsDir()).removeRecursively());
    // A plain file at the logs path stops the folder from being made; Log must not fail loudly and
    // must not write into that file.
    ASSERT_TRUE(WriteFile(dm->LogsDir().chopped(1), "not a folder"));
    dm->Log("ztracený");
    EXPECT_EQ(ReadFile(dm->LogsDir().chopped(1)), "not a folder");
}

} // namespace
