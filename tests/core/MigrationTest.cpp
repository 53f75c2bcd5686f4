/*
 * Checks the move of the database from the roaming folder to the machine-wide folder through
 * RunMigration and MigrateDbToProgramData. Both take a TMigrateContext and return a code, a
 * message and a logo message. The fixture creates both folders, so by default the machine-wide one
 * exists and accepts writes; cases remove it, block it or plant files to reach each branch. A
 * state file there records the outcome: 1 for a clean install, 2 for a completed move, and
 * anything unreadable counts as 0, which lets migration run. The helpers for that file, the write
 * probe, file moving and portable detection are checked separately at the end.
 */
#include "core/Migration.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using kres::test::ReadFile;
using kres::test::WriteFile;

namespace {

class Migration : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ctx.RoamingDir = tmp.path() + "/roaming/Kresvolin/";
        ctx.ProgramDataDir = tmp.path() + "/pd/Kresvolin/";
        ASSERT_TRUE(QDir().mkpath(ctx.RoamingDir));
        ASSERT_TRUE(QDir().mkpath(ctx.ProgramDataDir));
    }
    // Database and state file paths: R in roaming, P and S in the machine-wide folder.
    QString R() const { return ctx.RoamingDir + "Kresvolin.sdb"; }
    QString P() const { return ctx.ProgramDataDir + "Kresvolin.sdb"; }
    QString S() const { return ctx.ProgramDataDir + "migration.state"; }
    // Tests run as root, where permission bits do not stop writes; a folder
    // named like the write test's probe file makes that probe fail instead.
    void makeUnwritable() { ASSERT_TRUE(QDir().mkpath(ctx.ProgramDataDir + "write_test.tmp")); }
    // A non-empty folder where a file is expected cannot be replaced by one.
    void blockPath(const QString& path) { ASSERT_TRUE(WriteFile(path + "/keep", "x")); }

    QTemporaryDir tmp;
    TMigrateContext ctx;
};

// Each skip reason must leave the roaming database, the absent machine-wide database and the state
// file exactly as they were. Both entry points must give the same message.
TEST_F(Migration, SkippedWithoutTouchingFiles)
{
    struct Case
    {
        const char* name;
        std::function<void(Migration&)> setup;
        QString message;
    } cases[] = {
        {"portable", [](Migration& m) { m.ctx.IsPortable = true; }, "Portable režim – migrace se neprovádí."},
        {"no machine-wide folder", [](Migration& m) { QDir(m.ctx.ProgramDataDir).removeRecursively(); },
         "ProgramData neexistuje – běží legacy režim (Roaming)."},
        {"state 1", [](Migration& m) { WriteFile(m.S(), "1\n2026-01-01 10:00:00\n"); },
         "Migrace již byla provedena (stav=1) – migrace přeskočena."},
        {"state 2", [](Migration& m) { WriteFile(m.S(), "2\r\n2026-01-01 10:00:00\r\n"); },
         "Migrace již byla provedena (stav=2) – migrace přeskočena."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tmp.path()).removeRecursively();
        SetUp();
        // ctx is a fixture member that SetUp does not reset, and the portable case sets this flag,
        // so each pass clears it.
        ctx.IsPortable = false;
        c.setup(*this);
        ASSERT_TRUE(WriteFile(R(), "roaming"));
        // Snapshot the state file so the check below catches any rewrite.
        const QByteArray stateBefore = ReadFile(S());
        for (auto fn : {&RunMigration, &MigrateDbToProgramData}) {
            const TMigrateResult r = fn(ctx);
            EXPECT_EQ(r.Code, mcNothing);
            EXPECT_EQ(r.Message, c.message);
        }
        EXPECT_EQ(ReadFile(R()), "roaming");
        EXPECT_FALSE(QFileInfo::exists(P()));
        EXPECT_EQ(ReadFile(S()), stateBefore);
    }
}

// A failed write probe stops before any move. Both databases keep their contents, no state file is
// written, and the message carries the system error text after the fixed prefix.
TEST_F(Migration, UnwritableFolderLeavesBothDatabases)
{
    makeUnwritable();
    ASSERT_TRUE(WriteFile(R(), "roaming"));
    ASSERT_TRUE(WriteFile(P(), "machine"));
    const TMigrateResult r = RunMigration(ctx);
    EXPECT_EQ(r.Code, mcNotWritable);
    const QString prefix = "Nelze zapisovat do ProgramData. Migrovat nelze. Kontaktujte IT. Chyba: ";
    EXPECT_TRUE(r.Message.startsWith(prefix)) << r.Message.toStdString();
    EXPECT_GT(r.Message.size(), prefix.size());
    EXPECT_EQ(ReadFile(R()), "roaming");
    EXPECT_EQ(ReadFile(P()), "machine");
    EXPECT_FALSE(QFileInfo::exists(S()));
}

// The database moves together with its -wal and -shm companions. LogProc gets the message once
// with a prefix, and the state file becomes 2 followed by a timestamp, with either line ending.
TEST_F(Migration, MovesRoamingDatabaseWithCompanions)
{
    ASSERT_TRUE(WriteFile(R(), "db"));
    ASSERT_TRUE(WriteFile(R() + "-wal", "wal"));
    ASSERT_TRUE(WriteFile(R() + "-shm", "shm"));
    // A first line that is not a number counts as "not migrated".
    ASSERT_TRUE(WriteFile(S(), "hotovo\n"));
    QStringList logged;
    ctx.LogProc = [&](const QString& s) { logged << s; };

    const TMigrateResult r = RunMigration(ctx);
    EXPECT_EQ(r.Code, mcMigrated);
    EXPECT_EQ(r.Message, "Migrace DB do ProgramData provedena: " + P());
    EXPECT_EQ(logged, QStringList{"Migration DB->PD: " + r.Message});
    EXPECT_EQ(ReadFile(P()), "db");
    EXPECT_EQ(ReadFile(P() + "-wal"), "wal");
    EXPECT_EQ(ReadFile(P() + "-shm"), "shm");
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(R() + suffix)) << suffix;

    const QString state = QString::fromUtf8(ReadFile(S()));
    EXPECT_TRUE(QRegularExpression(R"(^2\r?\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r?\n?$)").match(state).hasMatch())
        << state.toStdString();
    EXPECT_EQ(ReadMigrationState(S()), 2);

    // A roaming database that shows up again later stays where it is.
    ASSERT_TRUE(WriteFile(R(), "again"));
    EXPECT_EQ(RunMigration(ctx).Code, mcNothing);
    EXPECT_EQ(ReadFile(R()), "again");
    EXPECT_EQ(ReadFile(P()), "db");
}

// A machine-wide database already in place is renamed to .unused_backup with its companions before
// the roaming one takes its name. An older backup is replaced as a whole: its -shm disappears
// because the current database had none to move there.
TEST_F(Migration, ExistingMachineDatabaseKeptAsUnusedBackup)
{
    const QString B = P() + ".unused_backup";
    ASSERT_TRUE(WriteFile(R(), "roaming"));
    ASSERT_TRUE(WriteFile(P(), "machine"));
    ASSERT_TRUE(WriteFile(P() + "-wal", "machine-wal"));
    ASSERT_TRUE(WriteFile(B, "older backup"));
    ASSERT_TRUE(WriteFile(B + "-shm", "older shm"));

    const TMigrateResult r = MigrateDbToProgramData(ctx);
    EXPECT_EQ(r.Code, mcMigrated) << r.Message.toStdString();
    EXPECT_EQ(ReadFile(P()), "roaming");
    EXPECT_FALSE(QFileInfo::exists(P() + "-wal"));
    EXPECT_EQ(ReadFile(B), "machine");
    EXPECT_EQ(ReadFile(B + "-wal"), "machine-wal");
    EXPECT_FALSE(QFileInfo::exists(B + "-shm"));
    EXPECT_FALSE(QFileInfo::exists(R()));
    EXPECT_EQ(ReadMigrationState(S()), 2);
}

// With no database anywhere nothing is written; a machine-wide database alone counts as a clean
// install and writes state 1.
TEST_F(Migration, NoRoamingDatabase)
{
    EXPECT_EQ(RunMigration(ctx).Message,
              "DB v Roaming nenalezena a DB v ProgramData také ne – nic k migraci.");
    EXPECT_FALSE(QFileInfo::exists(S()));

    ASSERT_TRUE(WriteFile(P(), "machine"));
    const TMigrateResult r = RunMigration(ctx);
    EXPECT_EQ(r.Code, mcNothing);
    EXPECT_EQ(r.Message, "DB v Roaming nenalezena, DB v ProgramData existuje – považuji za čistou instalaci. "
                         "Zapsán migration.state.");
    EXPECT_EQ(ReadMigrationState(S()), 1);
}

// Every failing file step returns mcFileError with a message that names the step and ends with the
// system error, and writes no state file. The roaming database stays in place unless the failure
// came after it was moved, as with the companions.
TEST_F(Migration, FailedFileStepsReportCodeThreeAndWriteNoState)
{
    struct Case
    {
        const char* name;
        std::function<void(Migration&)> setup;
        QString prefix;
        bool roamingStays;
    } cases[] = {
        {"backup of machine database",
         [](Migration& m) {
             WriteFile(m.P(), "machine");
             // A non-empty folder where the backup file must go stops the backup of the
             // machine-wide database.
             m.blockPath(m.P() + ".unused_backup");
         },
         "Nelze zazálohovat stávající DB v ProgramData: %P. Chyba: ", true},
        {"backup of machine companions",
         [](Migration& m) {
             WriteFile(m.P(), "machine");
             WriteFile(m.P() + "-wal", "wal");
             m.blockPath(m.P() + ".unused_backup-wal");
         },
         "Nelze zazálohovat sidecar soubory k DB v ProgramData. Chyba: Nelze přesunout WAL: ", true},
        // A folder cannot be renamed onto a link nor copied as a file.
        {"roaming database",
         [](Migration& m) {
             QFile::remove(m.R());
             m.blockPath(m.R());
             QFile::link(m.tmp.path() + "/nowhere", m.P());
         },
         "Nelze přesunout DB z Roaming do ProgramData: %R -> %P. Chyba: ", true},
        {"roaming companions",
         [](Migration& m) {
             WriteFile(m.R() + "-shm", "shm");
             // The database moves first and then the blocked -shm target fails, so roaming loses
             // its database while the call still reports failure.
             m.blockPath(m.P() + "-shm");
         },
         "DB byla přesunuta, ale nepodařilo se přesunout WAL/SHM. Chyba: Nelze přesunout SHM: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tmp.path()).removeRecursively();
        SetUp();
        ASSERT_TRUE(WriteFile(R(), "roaming"));
        c.setup(*this);
        const TMigrateResult r = RunMigration(ctx);
        EXPECT_EQ(r.Code, mcFileError);
        const QString prefix = QString(c.prefix).replace("%P", P()).replace("%R", R());
        EXPECT_TRUE(r.Message.startsWith(prefix)) << r.Message.toStdString();
        EXPECT_GT(r.Message.size(), prefix.size()) << "system error text missing";
        EXPECT_EQ(QFileInfo::exists(R()), c.roamingStays);
        EXPECT_FALSE(QFileInfo::exists(S()));
    }
}

// The logo folder switches with the database: whatever the roaming one holds
// must be found in the machine-wide one afterwards, and nothing is lost.
TEST_F(Migration, RoamingLogosFollowTheDatabase)
{
    struct Case
    {
        const char* name;
        std::function<void(Migration&)> setup;
        int code;
        QStringList inMachine;   // logo files expected in the machine-wide folder
        QStringList inRoaming;   // and left in the roaming one
        const char* logoMessage; // prefix; empty: nothing said
    } cases[] = {
        {"migrated now",
         [](Migration& m) { WriteFile(m.R(), "roaming"); },
         mcMigrated,
         {"a.jpg", "b.jpg"},
         {},
         "Loga přesunuta do ProgramData: 2"},
        {"migrated by an earlier version",
         [](Migration& m) {
             WriteFile(m.P(), "db");
             WriteFile(m.S(), "2\n2025-01-01 10:00:00\n");
         },
         mcNothing,
         {"a.jpg", "b.jpg"},
         {},
         "Loga přesunuta do ProgramData: 2"},
        {"same logo already there",
         [](Migration& m) {
             WriteFile(m.R(), "roaming");
             WriteFile(m.ctx.ProgramDataDir + "loga/a.jpg", "logo a.jpg");
         },
         mcMigrated,
         {"a.jpg", "b.jpg"},
         {},
         "Loga přesunuta do ProgramData: 2"},
        {"other file under the same name",
         [](Migration& m) {
             WriteFile(m.R(), "roaming");
             WriteFile(m.ctx.ProgramDataDir + "loga/a.jpg", "other");
         },
         mcMigrated,
         {"b.jpg"},
         {"a.jpg"},
         "Nelze přesunout loga z Roaming do ProgramData: a.jpg"},
        {"roaming database still in use",
         [](Migration& m) {
             WriteFile(m.R(), "roaming");
             WriteFile(m.P(), "db");
             WriteFile(m.S(), "2\n");
         },
         mcNothing,
         {},
         {"a.jpg", "b.jpg"},
         ""},
        {"not migrated yet, nothing in the machine-wide folder",
         [](Migration&) {},
         mcNothing,
         {},
         {"a.jpg", "b.jpg"},
         ""},
        {"portable", [](Migration& m) { m.ctx.IsPortable = true; }, mcNothing, {}, {"a.jpg", "b.jpg"}, ""},
        {"machine-wide folder not writable",
         [](Migration& m) {
             WriteFile(m.P(), "db");
             WriteFile(m.S(), "2\n");
             m.makeUnwritable();
         },
         mcNotWritable,
         {},
         {"a.jpg", "b.jpg"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tmp.path()).removeRecursively();
        SetUp();
        ctx.IsPortable = false;
        for (const char* name : {"a.jpg", "b.jpg"})
            ASSERT_TRUE(WriteFile(ctx.RoamingDir + "loga/" + name, QByteArray("logo ") + name));
        c.setup(*this);
        const TMigrateResult r = RunMigration(ctx);
        EXPECT_EQ(r.Code, c.code) << r.Message.toStdString();
        for (const QString& name : c.inMachine)
            EXPECT_EQ(ReadFile(ctx.ProgramDataDir + "loga/" + name), "logo " + name.toUtf8())
                << name.toStdString();
        for (const QString& name : c.inRoaming)
            EXPECT_EQ(ReadFile(ctx.RoamingDir + "loga/" + name), "logo " + name.toUtf8())
                << name.toStdString();
        if (c.inRoaming.isEmpty()) {
            // When every logo has moved, the emptied roaming logo folder must be removed too.
            EXPECT_FALSE(QFileInfo::exists(ctx.RoamingDir + "loga")) << "emptied folder left behind";
        }
        if (*c.logoMessage) {
            EXPECT_TRUE(r.LogoMessage.startsWith(QString::fromUtf8(c.logoMessage)))
                << r.LogoMessage.toStdString();
        } else {
            EXPECT_EQ(r.LogoMessage, "");
        }
    }
    // A second start has nothing left to move and says nothing.
    QDir(tmp.path()).removeRecursively();
    SetUp();
    ASSERT_TRUE(WriteFile(R(), "roaming"));
    ASSERT_TRUE(WriteFile(ctx.RoamingDir + "loga/a.jpg", "logo"));
    // The first run moves the one logo; the second finds the roaming logo folder gone and gives an
    // empty LogoMessage.
    EXPECT_EQ(RunMigration(ctx).LogoMessage, "Loga přesunuta do ProgramData: 1");
    EXPECT_EQ(RunMigration(ctx).LogoMessage, "");
}

// Only the first line counts, with blanks, CR and a leading UTF-8 byte order mark ignored.
// Anything that is not a bare number there gives 0, including an empty first line, and so does a
// missing file. Writing creates missing parent folders.
TEST(MigrationState, ReadCountsAnythingButANumberAsZero)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/migration.state";
    struct Case
    {
        QByteArray content;
        int state;
    } cases[] = {{"2\n2026-01-01 00:00:00\n", 2},
                 {"1", 1},
                 {" 1 \r\n", 1},
                 {"\xEF\xBB\xBF"
                  "2\r\n",
                  2},
                 {"", 0},
                 {"abc\n1\n", 0},
                 {"2x\n", 0},
                 {"\n2\n", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(file, c.content));
        EXPECT_EQ(ReadMigrationState(file), c.state) << c.content.constData();
    }
    EXPECT_EQ(ReadMigrationState(tmp.path() + "/missing"), 0);

    const QString nested = tmp.path() + "/new/folder/migration.state";
    ASSERT_TRUE(WriteMigrationState(nested, 1));
    EXPECT_EQ(ReadMigrationState(nested), 1);
}

// CanWriteDir creates the folder chain and removes its probe file afterwards; it fails with an
// error text when a file sits in the path.
TEST(MigrationFiles, CanWriteDirCreatesFoldersAndLeavesNoProbe)
{
    QTemporaryDir tmp;
    QString error;
    EXPECT_TRUE(CanWriteDir(tmp.path() + "/a/b/", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path() + "/a/b").isDir());
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/a/b/write_test.tmp"));

    ASSERT_TRUE(WriteFile(tmp.path() + "/file", "x"));
    EXPECT_FALSE(CanWriteDir(tmp.path() + "/file/sub/", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A missing source is success with nothing created. Otherwise an existing target is overwritten,
// parent folders are made and the source is gone afterwards.
TEST(MigrationFiles, MoveOrCopyFile)
{
    QTemporaryDir tmp;
    QString error;
    EXPECT_TRUE(MoveOrCopyFile(tmp.path() + "/missing", tmp.path() + "/x/target", &error));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/x/target"));

    ASSERT_TRUE(WriteFile(tmp.path() + "/src", "new"));
    ASSERT_TRUE(WriteFile(tmp.path() + "/deep/er/target", "old"));
    EXPECT_TRUE(MoveOrCopyFile(tmp.path() + "/src", tmp.path() + "/deep/er/target", &error));
    EXPECT_EQ(ReadFile(tmp.path() + "/deep/er/target"), "new");
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/src"));

    // Another file system makes the rename fail and the copy take over.
    QTemporaryDir other(QStringLiteral("/dev/shm/kres_mig_XXXXXX"));
    // Without /dev/shm as a second place, the cross-file-system case is skipped.
    if (!other.isValid())
        GTEST_SKIP() << "no second file system";
    ASSERT_TRUE(WriteFile(tmp.path() + "/src2", "across"));
    EXPECT_TRUE(MoveOrCopyFile(tmp.path() + "/src2", other.path() + "/t/target", &error))
        << error.toStdString();
    EXPECT_EQ(ReadFile(other.path() + "/t/target"), "across");
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/src2"));
}

// Portable needs a file with the database name beside the program. A folder with a longer name
// does not count, while an empty file does.
TEST(MigrationFiles, PortableWhenDatabaseBesideProgram)
{
    QTemporaryDir tmp;
    const QString app = tmp.path() + "/";
    EXPECT_FALSE(IsPortableInstall(app));
    ASSERT_TRUE(QDir().mkpath(app + "Kresvolin.sdb.d"));
    EXPECT_FALSE(IsPortableInstall(app));
    ASSERT_TRUE(WriteFile(app + "Kresvolin.sdb", ""));
    EXPECT_TRUE(IsPortableInstall(app));
}

} // namespace
