/*
 * Runs TUpgradeDB on temporary installations built from older database layouts and checks the
 * outcome: which scripts ran, the progress and error lines it reported, the stored version, and
 * the schema and shipped rows compared with a new layout-1_90 database. It also covers restoring
 * from backup after a failing script, handing over to an external updater and pruning old backups.
 * runUpgrade connects the worker's signals to a RunResult, starts the worker and waits for its
 * thread to finish. schemaOf and rowsOf turn a database into string lists that can be compared,
 * and writeZip builds the script archives passed through SetScriptsArchive. The last two tests
 * drive the TAktualizaceDB dialog through the same upgrade.
 */
#include "db/Upgrade.h"
#include "db/views/AktualizaceDB.h"
#include "tests/db/DbFixture.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <zip.h>

using kres::test::TempInstall;

namespace {

// Runs an upgrade to its end and returns the progress and error lines.
struct RunResult
{
    QStringList items, errors;
    // Stays -1 if StateChanged never fires; each emission overwrites it, so it holds the last
    // state reported.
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
    // If the thread has not finished in time, the expectation fails and the partial result is
    // still returned.
    EXPECT_TRUE(kres::test::WaitFor([&] { return ended; }, 60000));
    return r;
}

// Every schema object with its definition, comments and line breaks aside.
QStringList schemaOf(TDbConnection& c)
{
    // Built once. It strips line comments so that definitions written with comments compare equal
    // to those of a new database.
    static const QRegularExpression comment("--[^\n]*");
    QStringList out;
    TDbStatement st(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    while (st.Step())
        out << st.Text(0) + ' ' + st.Text(1) + " on " + st.Text(2) + ": " +
                   st.Text(3).remove(comment).simplified();
    return out;
}

// Every row of a table, in a stable order.
QStringList rowsOf(TDbConnection& c, const QString& table)
{
    QStringList out;
    // The table needs at least three columns for ORDER BY 1, 2, 3. The name is concatenated, so it
    // must be a plain identifier.
    TDbStatement st(c, "SELECT * FROM " + table + " ORDER BY 1, 2, 3");
    while (st.Step()) {
        QStringList row;
        for (int i = 0; i < st.ColumnCount(); ++i)
            row << st.ColumnName(i) + '=' + (st.IsNull(i) ? QStringLiteral("NULL") : st.Text(i));
        out << row.join(',');
    }
    return out;
}

TDbConnection& openNewDatabase(TDbConnection& fresh, TSqlDataModule& db)
{
    // Takes the module's connection settings, including its key, so the shipped layout file opens
    // the same way.
    TConnectionParams p = db.ConnectionDef();
    p.database = kres::test::LayoutFile(QStringLiteral("1_90"));
    // Read-only, so the reference database cannot change while it is compared.
    p.readOnly = true;
    fresh.Open(p);
    return fresh;
}

bool writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    // libzip reads source buffers only at zip_close, so each payload is kept alive in this list
    // until then.
    QList<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep << data;
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        // ZIP_FL_OVERWRITE replaces an entry of the same name. Names are stored as given,
        // including "../" paths.
        if (zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0)
            return false;
    }
    return zip_close(z) == 0;
}

QStringList backupsIn(const TDatModule& dm)
{
    // A missing backup directory yields an empty list.
    return QDir(dm.BackupDir()).entryList(QDir::Files);
}

} // namespace

TEST(Upgrade, From182RunsOnlyTheLastScriptAndLeavesNoBackup)
{
    TempInstall inst(QStringLiteral("1_82"));
    TSqlDataModule& db = inst.Open();
    TUpgradeDB up(*inst.dm, db);
    EXPECT_EQ(up.Version(), QStringLiteral("1_82"));
    // The name ends with the version's digits between underscores.
    EXPECT_TRUE(up.BackupName().endsWith(QStringLiteral("_182_")));
    EXPECT_EQ(up.BackupName().size(), 15); // yyMMsshhmm + "_182_"
    const RunResult r = runUpgrade(up);
    EXPECT_EQ(r.finalState, dtsFinished);
    // Starting from 1_82, only the last script is needed.
    EXPECT_EQ(up.ScriptsRun(), QStringList{"1_90.sql"});
    EXPECT_EQ(r.items, (QStringList{"Záloha DB", "Záloha aplikace", "Dekomprimace aktualizace",
                                    "Provádění aktualizace", "Aktualizace dokončena"}));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
    // A successful upgrade removes the backups it made.
    EXPECT_TRUE(backupsIn(*inst.dm).isEmpty()) << backupsIn(*inst.dm).join(',').toStdString();
}

TEST(Upgrade, EveryOlderLayoutEndsIdenticalToANewDatabaseKeepingItsRows)
{
    // Listed in the order the upgrade runs them.
    const QStringList allScripts{"1_77.sql", "1_78.sql", "1_79.sql", "1_80.sql",
                                 "1_81.sql", "1_82.sql", "1_90.sql"};
    const struct
    {
        QString layout;
        QStringList scripts;
    } cases[] = {
        {"1_31", allScripts}, // before duplicita, staty and the conversion tables
        {"1_49", allScripts}, // before the conversion tables
        {"1_76", allScripts},
        {"1_82", {"1_90.sql"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.toStdString());
        TempInstall inst(c.layout);
        TSqlDataModule& db = inst.Open();
        // A row in a table every layout has, and settings in a table that older layouts shape differently.
        ASSERT_EQ(db.zapisDoDB("INSERT INTO adresati (firma) VALUES ('Zachovaná s.r.o.')", QVariantMap{}), 0);
        ASSERT_EQ(
            db.zapisDoDB("UPDATE nastaveni SET proxy = 1, proxy_adresa = 'proxy.firma.cz', proxy_port = 3128",
                         QVariantMap{}),
            0);
        ASSERT_EQ(db.zapisDoDB("INSERT INTO typvyplatneho (typ, popis, druh_zasilky, sluzby) "
                               "VALUES (11, 'Obyčejné', 0, '')",
                               QVariantMap{}),
                  0);
        TUpgradeDB up(*inst.dm, db);
        const RunResult r = runUpgrade(up);
        ASSERT_EQ(r.finalState, dtsFinished) << r.errors.join('\n').toStdString();
        EXPECT_EQ(up.ScriptsRun(), c.scripts);
        EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));

        TDbConnection fresh;
        openNewDatabase(fresh, db);
        EXPECT_EQ(schemaOf(db.FDCon()), schemaOf(fresh));
        for (const char* shipped : {"brelk_kategorie_zasilky", "brelk_sablona", "kvarn_form"})
            EXPECT_EQ(rowsOf(db.FDCon(), shipped), rowsOf(fresh, shipped)) << shipped;

        EXPECT_EQ(db.vratHodnotuZDB("SELECT firma FROM adresati", "firma"),
                  QStringLiteral("Zachovaná s.r.o."));
        EXPECT_EQ(
            rowsOf(db.FDCon(), "nastaveni").value(0).section(",aktualizace=", 0, 0),
            "proxy=1,proxy_ie=0,proxy_adresa=proxy.firma.cz,proxy_port=3128,proxy_uzivatel=,proxy_heslo=");
        // Layouts from before duplicita gain it with the value 1.
        EXPECT_EQ(db.vratHodnotuZDB("SELECT duplicita FROM nastaveni", "duplicita"), QStringLiteral("1"));
        EXPECT_EQ(
            rowsOf(db.FDCon(), "typvyplatneho"),
            QStringList{"typ=11,popis=Obyčejné,popis_zkrac=NULL,druh_zasilky=0,sluzby=,prevod=0,aktivni=1,"
                        "kvarn_aktivni=0,kvarn_pocet_listu=0"});
        EXPECT_TRUE(backupsIn(*inst.dm).isEmpty());
    }
}

TEST(Upgrade, DatabaseOfANewerProgramIsLeftUntouched)
{
    TempInstall inst(QStringLiteral("1_90"));
    ASSERT_EQ(inst.Open().zapisDoDB("UPDATE nastaveni SET verzeDB = '1_95'", QVariantMap{}), 0);
    inst.db.reset(); // all of it in the main file
    const QString file = inst.dm->DbPath();
    // Snapshot of the main file after the close above, to prove the refused upgrade writes
    // nothing.
    const QByteArray before = kres::test::ReadFile(file);

    TSqlDataModule& db = inst.Open();
    TUpgradeDB up(*inst.dm, db);
    const RunResult r = runUpgrade(up);
    EXPECT_EQ(r.finalState, dtsFailed);
    ASSERT_EQ(r.errors.size(), 1);
    // Exactly one error, naming the newer version.
    EXPECT_TRUE(r.errors[0].contains("1_95") && r.errors[0].contains("starší než jeho data"))
        << r.errors[0].toStdString();
    EXPECT_TRUE(up.ScriptsRun().isEmpty());
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_95"));
    // Closed again so that any write would have reached the main file before the comparison.
    inst.db.reset();
    EXPECT_EQ(kres::test::ReadFile(file), before);
    EXPECT_TRUE(backupsIn(*inst.dm).isEmpty()) << backupsIn(*inst.dm).join(',').toStdString();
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
    // Several error lines are reported, but they count as one error.
    EXPECT_EQ(up.ErrorCount(), 1);
    EXPECT_TRUE(
        r.errors.contains(QStringLiteral("Aktualizace se nepovadla, zahajuje se obnovení dat ze zálohy")));
    EXPECT_FALSE(QFile::exists(inst.dm->TempDir() + "../1_95.sql"));
    EXPECT_FALSE(QFile::exists(QFileInfo(inst.dm->TempDir()).dir().filePath("1_95.sql")));

    // Restored from the backup: old version, original row, no added column.
    ASSERT_TRUE(db.Connected()) << "the main connection is open again";
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_82"));
    EXPECT_EQ(db.vratHodnotuZDB("SELECT firma FROM adresati", "firma"), QStringLiteral("Před aktualizací"));
    EXPECT_FALSE(db.FDCon().HasColumn("nastaveni", "novy"));

    // A single CRLF-terminated line that pairs the program file in AppDir with its backup.
    EXPECT_EQ(kres::test::ReadFile(inst.dm->TempDir() + "update_v2.list"),
              (inst.dm->AppDir() + "Kresvolin;" + up.ProgramBackupPath() + "\r\n").toUtf8());
    EXPECT_TRUE(QFile::exists(up.DatabaseBackupPath())) << "backups stay after a failure";
    EXPECT_TRUE(QFile::exists(up.ProgramBackupPath()));
    // The updater runs on its own, so its output file appears later.
    ASSERT_TRUE(kres::test::WaitFor([&] { return QFile::exists(argsFile); }, 10000));
    // "$*" joins separate arguments with spaces, so these semicolons mean the four paths arrive as
    // a single argument.
    EXPECT_EQ(QString::fromUtf8(kres::test::ReadFile(argsFile)),
              inst.dm->TempDir() + "update_v2.list;" + inst.dm->AppDir() + ";" + inst.dm->BackupDir() + ";" +
                  inst.dm->LogsDir());
}

TEST(Upgrade, RepeatedFailuresKeepABoundedNumberOfBackups)
{
    TempInstall inst(QStringLiteral("1_82"));
    TSqlDataModule& db = inst.Open();
    const QString archive = inst.dir.filePath("broken.zip");
    ASSERT_TRUE(writeZip(archive, {{"1_90.sql", "ALTER TABLE neexistuje ADD COLUMN x INTEGER;"}}));
    const QString dir = inst.dm->BackupDir();
    // Files of the user's own beside the backups.
    QDir().mkpath(dir);
    ASSERT_TRUE(kres::test::WriteFile(dir + "Kresvolin.sdb", "vlastní kopie"));
    ASSERT_TRUE(kres::test::WriteFile(dir + "2401010101_Kresvolin", "bez verze"));

    QStringList newest;
    for (int run = 0; run < 5; ++run) {
        // Backup names change once a second.
        const QString second = QDateTime::currentDateTime().toString("ss");
        ASSERT_TRUE(
            kres::test::WaitFor([&] { return QDateTime::currentDateTime().toString("ss") != second; }));
        TUpgradeDB up(*inst.dm, db);
        up.SetScriptsArchive(archive);
        const RunResult r = runUpgrade(up);
        ASSERT_EQ(r.finalState, dtsFailed);
        ASSERT_TRUE(QFile::exists(up.DatabaseBackupPath()) && QFile::exists(up.ProgramBackupPath()));
        // Two names per run, in run order.
        newest << QFileInfo(up.DatabaseBackupPath()).fileName()
               << QFileInfo(up.ProgramBackupPath()).fileName();
    }
    // These patterns match only the versioned backups, not the user's files.
    const QStringList database = QDir(dir).entryList({"*_*_Kresvolin.sdb"}, QDir::Files);
    const QStringList program = QDir(dir).entryList({"*_*_Kresvolin"}, QDir::Files);
    EXPECT_EQ(database.size(), TUpgradeDB::kKeptBackups) << database.join(',').toStdString();
    EXPECT_EQ(program.size(), TUpgradeDB::kKeptBackups) << program.join(',').toStdString();
    // The last 2 * kKeptBackups names are the database and program backups of the newest
    // kKeptBackups runs.
    for (const QString& kept : newest.mid(newest.size() - 2 * TUpgradeDB::kKeptBackups))
        EXPECT_TRUE(QFile::exists(dir + kept)) << "the newest stay: " << kept.toStdString();
    EXPECT_EQ(kres::test::ReadFile(dir + "Kresvolin.sdb"), "vlastní kopie");
    EXPECT_EQ(kres::test::ReadFile(dir + "2401010101_Kresvolin"), "bez verze");
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_82"));
}

TEST(Upgrade, MissingUpdaterOrArchiveIsReportedNotFatal)
{
    {
        // The bad script triggers restoration, and since this installation has no updater program,
        // starting it fails. That failure is reported as an error line while the version stays
        // put.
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
        // A missing archive reports that single line and nothing else.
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
    // Escape is ignored as well; the dialog stays visible.
    static_cast<QDialog&>(dlg).reject(); // Escape
    EXPECT_TRUE(dlg.isVisible());
    auto* ok = dlg.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    // The dialog's button stays disabled until the upgrade ends.
    EXPECT_FALSE(ok->isEnabled());
    ASSERT_TRUE(kres::test::WaitFor([&] { return dlg.Done(); }, 60000));
    EXPECT_TRUE(dlg.Succeeded());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(dlg.MemoText().contains(QStringLiteral("Aktualizace dokončena")));
    kres::test::SaveScreenshot(&dlg, QStringLiteral("upgrade_dialog_done"));
    // Once the upgrade is done, closing is allowed.
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
}

TEST(UpgradeDialog, CurrentDatabaseNeverShowsTheDialog)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // For a database that needs no upgrade, RunIfNeeded reports success and takes no backup.
    EXPECT_TRUE(TAktualizaceDB::RunIfNeeded(*inst.dm, db));
    EXPECT_TRUE(backupsIn(*inst.dm).isEmpty());
}
