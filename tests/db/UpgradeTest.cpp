#include "db/Upgrade.h"
#include "db/UpgradeDialog.h"
#include "tests/db/DbFixture.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>

#include <zip.h>

using kres::test::TempInstall;

namespace {

// Runs an upgrade to its end and returns the progress and error lines.
struct RunResult
{
    QStringList items, errors;
    int finalState = -1;
};

RunResult runUpgrade(TUpgradeDB& up)
{
    RunResult r;
    QObject::connect(&up, &TWorkerOwner::ItemReported, [&](const QString& s) { r.items << s; });
    QObject::connect(&up, &TWorkerOwner::ErrorReported, [&](const QString& s) { r.errors << s; });
    QObject::connect(&up, &TWorkerOwner::StateChanged, [&](int s) { r.finalState = s; });
    bool ended = false;
    QObject::connect(&up, &TWorkerOwner::ThreadFinished, [&] { ended = true; });
    up.Start();
    EXPECT_TRUE(kres::test::WaitFor([&] { return ended; }, 60000));
    return r;
}

// Table and column layout of a database, for comparing two of them.
QStringList layoutOf(TDbConnection& c)
{
    QStringList out;
    TDbStatement tables(c, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    while (tables.Step()) {
        QStringList cols = c.TableColumns(tables.Text(0));
        cols.sort();
        out << tables.Text(0) + ": " + cols.join(',');
    }
    return out;
}

bool writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    QList<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep << data;
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        if (zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0)
            return false;
    }
    return zip_close(z) == 0;
}

QStringList backupsIn(const TDatModule& dm)
{
    return QDir(dm.BackupDir()).entryList(QDir::Files);
}

} // namespace

TEST(Upgrade, From182RunsOnlyTheLastScriptAndLeavesNoBackup)
{
    TempInstall inst(QStringLiteral("1_82"));
    TSqlDataModule& db = inst.Open();
    TUpgradeDB up(*inst.dm, db);
    EXPECT_EQ(up.Version(), QStringLiteral("1_82"));
    EXPECT_TRUE(up.BackupName().endsWith(QStringLiteral("_182_")));
    EXPECT_EQ(up.BackupName().size(), 15); // yyMMsshhmm + "_182_"
    const RunResult r = runUpgrade(up);
    EXPECT_EQ(r.finalState, dtsFinished);
    EXPECT_EQ(up.ScriptsRun(), QStringList{"1_90.sql"});
    EXPECT_EQ(r.items, (QStringList{"Záloha DB", "Záloha aplikace", "Dekomprimace aktualizace",
                                    "Provádění aktualizace", "Aktualizace dokončena"}));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
    EXPECT_TRUE(backupsIn(*inst.dm).isEmpty()) << backupsIn(*inst.dm).join(',').toStdString();
}

TEST(Upgrade, FromBelow177RunsAllScriptsInOrderAndMatchesANewDatabase)
{
    TempInstall inst(QStringLiteral("1_76"));
    TSqlDataModule& db = inst.Open();
    db.zapisDoDB("INSERT INTO adresati (firma) VALUES ('Zachovaná s.r.o.')", QVariantMap{});
    TUpgradeDB up(*inst.dm, db);
    const RunResult r = runUpgrade(up);
    ASSERT_EQ(r.finalState, dtsFinished) << r.errors.join('\n').toStdString();
    EXPECT_EQ(up.ScriptsRun(), (QStringList{"1_77.sql", "1_78.sql", "1_79.sql", "1_80.sql", "1_81.sql",
                                            "1_82.sql", "1_90.sql"}));
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
    EXPECT_EQ(db.vratHodnotuZDB("SELECT firma FROM adresati", "firma"), QStringLiteral("Zachovaná s.r.o."));
    EXPECT_EQ(db.vratHodnotuZDB("SELECT duplicita FROM nastaveni", "duplicita"), QStringLiteral("1"));

    TDbConnection fresh;
    TConnectionParams p = db.ConnectionDef();
    p.database = kres::test::LayoutFile(QStringLiteral("1_90"));
    p.readOnly = true;
    fresh.Open(p);
    EXPECT_EQ(layoutOf(db.FDCon()), layoutOf(fresh)) << "an upgraded database has the layout of a new one";
}

TEST(Upgrade, FailingScriptRestoresTheDatabaseAndHandsOverToTheUpdater)
{
    TempInstall inst(QStringLiteral("1_82"));
    TSqlDataModule& db = inst.Open();
    ASSERT_EQ(
        db.zapisDoDB("INSERT INTO adresati (firma) VALUES (:f)", {{"f", QStringLiteral("Před aktualizací")}}),
        0);
    const QString archive = inst.dir.filePath("broken.zip");
    ASSERT_TRUE(writeZip(archive, {{"1_90.sql", "ALTER TABLE nastaveni ADD COLUMN novy INTEGER;\n"
                                                "DELETE FROM adresati;\n"
                                                "ALTER TABLE neexistuje ADD COLUMN x INTEGER;\n"
                                                "UPDATE nastaveni SET verzeDB = '1_90';\n"},
                                   {"../1_95.sql", "SELECT 1;"}}));
    // The updater writes what it was given where the test can see it.
    const QString argsFile = inst.dir.filePath("updater-args.txt");
    ASSERT_TRUE(kres::test::WriteFile(
        inst.dm->Updater() + "update",
        QStringLiteral("#!/bin/sh\nprintf '%s' \"$*\" > '%1'\n").arg(argsFile).toUtf8()));
    QFile::setPermissions(inst.dm->Updater() + "update",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TUpgradeDB up(*inst.dm, db);
    up.SetScriptsArchive(archive);
    const RunResult r = runUpgrade(up);
    EXPECT_EQ(r.finalState, dtsFailed);
    EXPECT_EQ(up.ErrorCount(), 1);
    EXPECT_TRUE(
        r.errors.contains(QStringLiteral("Aktualizace se nepovadla, zahajuje se obnovení dat ze zálohy")));
    EXPECT_FALSE(QFile::exists(inst.dm->TempDir() + "../1_95.sql"));
    EXPECT_FALSE(QFile::exists(QFileInfo(inst.dm->TempDir()).dir().filePath("1_95.sql")));

    ASSERT_TRUE(db.Connected()) << "the main connection is open again";
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_82"));
    EXPECT_EQ(db.vratHodnotuZDB("SELECT firma FROM adresati", "firma"), QStringLiteral("Před aktualizací"));
    EXPECT_FALSE(db.FDCon().HasColumn("nastaveni", "novy"));

    EXPECT_EQ(kres::test::ReadFile(inst.dm->TempDir() + "update_v2.list"),
              (inst.dm->AppDir() + "Kresvolin;" + up.ProgramBackupPath() + "\r\n").toUtf8());
    EXPECT_TRUE(QFile::exists(up.DatabaseBackupPath())) << "backups stay after a failure";
    EXPECT_TRUE(QFile::exists(up.ProgramBackupPath()));
    ASSERT_TRUE(kres::test::WaitFor([&] { return QFile::exists(argsFile); }, 10000));
    EXPECT_EQ(QString::fromUtf8(kres::test::ReadFile(argsFile)),
              inst.dm->TempDir() + "update_v2.list;" + inst.dm->AppDir() + ";" + inst.dm->BackupDir() + ";" +
                  inst.dm->LogsDir());
}

TEST(Upgrade, MissingUpdaterOrArchiveIsReportedNotFatal)
{
    {
        TempInstall inst(QStringLiteral("1_82"));
        TSqlDataModule& db = inst.Open();
        const QString archive = inst.dir.filePath("broken.zip");
        ASSERT_TRUE(writeZip(archive, {{"1_90.sql", "THIS IS NOT SQL;"}}));
        TUpgradeDB up(*inst.dm, db);
        up.SetScriptsArchive(archive);
        const RunResult r = runUpgrade(up);
        EXPECT_EQ(r.finalState, dtsFailed);
        EXPECT_TRUE(std::any_of(r.errors.begin(), r.errors.end(), [](const QString& e) {
            return e.startsWith("Nelze spustit aktualizační program");
        })) << r.errors.join('\n').toStdString();
        EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_82"));
    }
    {
        TempInstall inst(QStringLiteral("1_82"));
        TSqlDataModule& db = inst.Open();
        TUpgradeDB up(*inst.dm, db);
        up.SetScriptsArchive(inst.dir.filePath("missing.zip"));
        const RunResult r = runUpgrade(up);
        EXPECT_EQ(r.finalState, dtsFailed);
        EXPECT_EQ(r.errors, QStringList{"KO"});
        EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_82"));
    }
}

TEST(UpgradeDialog, CannotBeClosedWhileRunningAndReportsEveryLine)
{
    TempInstall inst(QStringLiteral("1_76"));
    TSqlDataModule& db = inst.Open();
    TAktualizaceDB dlg(*inst.dm, db);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Aktualizce databáze"));
    dlg.show();
    // The worker's reports only arrive through the event loop, so it is still running here.
    EXPECT_FALSE(dlg.close());
    static_cast<QDialog&>(dlg).reject(); // Escape
    EXPECT_TRUE(dlg.isVisible());
    auto* ok = dlg.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    ASSERT_TRUE(kres::test::WaitFor([&] { return dlg.Done(); }, 60000));
    EXPECT_TRUE(dlg.Succeeded());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(dlg.MemoText().contains(QStringLiteral("Aktualizace dokončena")));
    kres::test::SaveScreenshot(&dlg, QStringLiteral("upgrade_dialog_done"));
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
}

TEST(UpgradeDialog, CurrentDatabaseNeverShowsTheDialog)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    EXPECT_TRUE(TAktualizaceDB::RunIfNeeded(*inst.dm, db));
    EXPECT_TRUE(backupsIn(*inst.dm).isEmpty());
}
