/*
 * Runs a database upgrade on a worker thread. TUpgradeDB reads the database version and a backup
 * name prefix once, then CreateWorker builds a TUpgradeDBThread and mirrors its error count and
 * messages through signals. The worker refuses a newer or unreadable version before touching
 * anything. It backs up the database and the executable, prunes old backups, and unpacks only
 * scripts newer than the database. It then runs them in name order after any layout catch-up. A
 * failed script triggers a restore through the engine and an updater launch; success deletes both
 * backups.
 */
#include "db/Upgrade.h"

#include "core/DatModule.h"
#include "db/Schema.h"
#include "db/SqlDataModule.h"
#include "platform/Process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>

namespace {

// Error text for steps whose failure carries no detail of its own.
const QString kKO = QStringLiteral("KO");
// Suffix of database backup names; pruneBackups matches it to find them.
const QString kDbFile = QStringLiteral("Kresvolin.sdb");

// An archive entry may only name a plain file inside the unpack folder.
bool safeEntryName(const QString& name)
{
    // Any separator is refused, so TempDir() + name always stays in the temp folder; for example
    // "sub/x.sql" is skipped rather than unpacked.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String("..") &&
           name != QLatin1String(".");
}

// Throws std::runtime_error when the file cannot be opened; CatchUpLayout catches it as
// std::exception.
QString readResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return QString::fromUtf8(f.readAll());
}

// Deletes the oldest backups named like this program's backups of `fileName`
// so that, with `current`, at most TUpgradeDB::kKeptBackups remain.
void pruneBackups(const QString& dir, const QString& fileName, const QString& current)
{
    // Ten digits, an underscore, the version digits, an underscore, then the exact file name; for
    // example "2405301412_412_Kresvolin.sdb" matches.
    const QRegularExpression name(QStringLiteral("^\\d{10}_\\d+_") + QRegularExpression::escape(fileName) +
                                  u'$');
    // Names hold no day, so age comes from the file time.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Time);
    // The current backup counts as kept when it exists. QDir::Time lists newest first, so with
    // kKeptBackups 3 the two newest other backups stay and all older ones are removed.
    int kept = QFileInfo::exists(current) ? 1 : 0;
    for (const QFileInfo& f : files) {
        // The current backup is skipped so it is neither counted twice nor deleted.
        if (!name.match(f.fileName()).hasMatch() ||
            f.absoluteFilePath() == QFileInfo(current).absoluteFilePath())
            continue;
        if (kept < TUpgradeDB::kKeptBackups)
            ++kept;
        else
            QFile::remove(f.absoluteFilePath());
    }
}

} // namespace

// ---------------------------------------------------------------- owner

bool TUpgradeDB::IsNewerThanProgram(const QString& versionText)
{
    // Strictly greater only: a database at exactly kVersionDB is not treated as newer.
    return TSqlDataModule::VersionNumber(versionText) >
           TSqlDataModule::VersionNumber(QLatin1String(kVersionDB));
}

QString TUpgradeDB::NewerDatabaseMessage(const QString& versionText)
{
    return QStringLiteral("Databáze má verzi %1, novější než tento program (verze %2). Program je starší "
                          "než jeho data, a proto databázi nemůže používat ani aktualizovat; databáze "
                          "zůstala beze změny. Nainstalujte prosím aktuální verzi programu.")
        .arg(versionText, QLatin1String(kVersionApl));
}

TUpgradeDB::TUpgradeDB(TDatModule& dm, TSqlDataModule& db, QObject* parent)
    : TWorkerOwner(parent), fDm(dm), fDb(db)
{
    // Read once here; the worker's checks, the script filter and the backup names all use this
    // value.
    fVersion = db.GetVersionDB();
    QString digits = fVersion;
    digits.remove(u'_');
    // Seconds stand where a day would be expected; kept for compatibility of backup names.
    fBackupName = QDateTime::currentDateTime().toString(QStringLiteral("yyMMsshhmm")) + u'_' + digits + u'_';
}

QString TUpgradeDB::DatabaseBackupPath() const
{
    // Plain concatenation, so BackupDir must already end with a separator.
    return fDm.BackupDir() + fBackupName + kDbFile;
}

QString TUpgradeDB::ProgramBackupPath() const
{
    return fDm.BackupDir() + fBackupName + fDm.ExeName();
}

TWorkerThread* TUpgradeDB::CreateWorker()
{
    // Cleared for each new worker, so a second run does not carry over the counts or messages of
    // the first.
    fErrorCount = 0;
    fErrorString.clear();
    fScriptsRun.clear();
    auto* t = new TUpgradeDBThread(*this);
    connect(t, &TUpgradeDBThread::ErrorCountChanged, this, [this](int n) {
        fErrorCount = n;
        Q_EMIT ErrorCountChanged(n);
    });
    connect(t, &TWorkerThread::ErrorReported, this, [this](const QString& e) {
        // Each reported message is appended on its own line.
        fErrorString += (fErrorString.isEmpty() ? QString() : QStringLiteral("\n")) + e;
    });
    return t;
}

// ---------------------------------------------------------------- worker

TUpgradeDBThread::TUpgradeDBThread(TUpgradeDB& owner) : fUpgrade(owner) {}

void TUpgradeDBThread::Execute()
{
    SetState(dtsPreparing);
    if (RunUpgrade()) {
        // Backups are removed only on success; on failure Restore and the updater still need them.
        QFile::remove(fUpgrade.DatabaseBackupPath());
        QFile::remove(fUpgrade.ProgramBackupPath());
        SetState(dtsFinished);
    } else {
        SetState(dtsFailed);
    }
}

bool TUpgradeDBThread::RunUpgrade()
{
    // Checked before any backup: such a database must stay exactly as it is.
    if (TUpgradeDB::IsNewerThanProgram(fUpgrade.Version())) {
        ReportError(TUpgradeDB::NewerDatabaseMessage(fUpgrade.Version()));
        return false;
    }
    // A result of zero or less means the version text could not be read, and nothing is backed up
    // or changed.
    if (TSqlDataModule::VersionNumber(fUpgrade.Version()) <= 0) {
        ReportError(QStringLiteral("Verzi databáze se nepodařilo zjistit, databáze se neaktualizuje."));
        return false;
    }
    // Short-circuits: the program backup is not attempted when the database backup failed.
    if (!BackupDatabase() || !BackupProgram())
        return false;
    // Runs after both new backups exist, so each counts as the kept current one.
    PruneBackups();
    if (!Unpack())
        return false;
    // Scripts run in lexical name order, so their names must sort in version order.
    std::sort(fFileList.begin(), fFileList.end());
    ReportItem(QStringLiteral("Provádění aktualizace"));
    if (RunScripts()) {
        ReportItem(QStringLiteral("Aktualizace dokončena"));
        return true;
    }
    ReportError(QStringLiteral("Aktualizace se nepovadla, zahajuje se obnovení dat ze zálohy"));
    Restore();
    return false;
}

bool TUpgradeDBThread::BackupDatabase()
{
    ReportItem(QStringLiteral("Záloha DB"));
    TDatModule& dm = fUpgrade.Dat();
    try {
        QDir().mkpath(dm.BackupDir());
        // The copy is keyed with the live database's own key, which Restore uses again to read it.
        kres::db::OnlineBackup(fUpgrade.Db().FDCon(), fUpgrade.DatabaseBackupPath(),
                               fUpgrade.Db().ConnectionDef().key);
        return true;
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e);
        ReportError(kKO);
        return false;
    }
}

bool TUpgradeDBThread::BackupProgram()
{
    ReportItem(QStringLiteral("Záloha aplikace"));
    TDatModule& dm = fUpgrade.Dat();
    // QFile::copy does not overwrite an existing file, so a backup name already taken fails this
    // step.
    if (!QFile::copy(dm.AppDir() + dm.ExeName(), fUpgrade.ProgramBackupPath())) {
        ReportError(kKO);
        return false;
    }
    return true;
}

bool TUpgradeDBThread::Unpack()
{
    ReportItem(QStringLiteral("Dekomprimace aktualizace"));
    TDatModule& dm = fUpgrade.Dat();
    const int dbVersion = TSqlDataModule::VersionNumber(fUpgrade.Version());
    QDir().mkpath(dm.TempDir());
    const QString zipPath = dm.TempDir() + QStringLiteral("data.zip");
    {
        // zip_open needs a file system path, so the archive is first written out to data.zip in
        // the temp folder.
        QFile res(fUpgrade.ScriptsArchive());
        QFile out(zipPath);
        if (!res.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(res.readAll()) < 0) {
            ReportError(kKO);
            return false;
        }
    }
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!z) {
        ReportError(kKO);
        return false;
    }
    bool ok = true;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n && ok; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        // Only scripts newer than the database are unpacked; for a database at 412, script 412 is
        // skipped and 413 is extracted.
        if (!safeEntryName(name) || kres::db::ScriptVersion(name) <= dbVersion)
            continue;
        zip_stat_t st;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f || zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) {
            ok = false;
            break;
        }
        // The buffer is sized from the entry's stat; a short read makes got differ from it and
        // fails the unpack.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        QFile out(dm.TempDir() + name);
        ok = got == zip_int64_t(st.size) && out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             out.write(data) == data.size();
        // Only entries read and written in full are listed for RunScripts.
        if (ok)
            fFileList << name;
    }
    zip_close(z);
    if (!ok)
        ReportError(kKO);
    return ok;
}

void TUpgradeDBThread::PruneBackups()
{
    TDatModule& dm = fUpgrade.Dat();
    pruneBackups(dm.BackupDir(), kDbFile, fUpgrade.DatabaseBackupPath());
    pruneBackups(dm.BackupDir(), dm.ExeName(), fUpgrade.ProgramBackupPath());
}

bool TUpgradeDBThread::CatchUpLayout()
{
    const int dbVersion = TSqlDataModule::VersionNumber(fUpgrade.Version());
    // Databases already at or past the base layout go straight to the scripts.
    if (dbVersion >= kres::db::kBaseLayoutVersion)
        return true;
    try {
        kres::db::TDatabaseSources sources;
        sources.layoutSql = readResource(fUpgrade.SchemaFolder() + QStringLiteral("/layout.sql"));
        sources.rowsSql = readResource(fUpgrade.SchemaFolder() + QStringLiteral("/rows.sql"));
        kres::db::CatchUpToBaseLayout(fUpgrade.Db().FDCon(), dbVersion, sources);
        return true;
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("CatchUpToBaseLayout"));
        fErrorCount = 1;
        Q_EMIT ErrorCountChanged(fErrorCount);
        // The version is printed as major_minor; for example, a base layout of 412 shows as
        // "4_12".
        ReportError(QStringLiteral("Převod databáze na verzi %1_%2: %3")
                        .arg(kres::db::kBaseLayoutVersion / 100)
                        .arg(kres::db::kBaseLayoutVersion % 100)
                        .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool TUpgradeDBThread::RunScripts()
{
    TDatModule& dm = fUpgrade.Dat();
    TDbConnection& conn = fUpgrade.Db().FDCon();
    // The scripts start from one layout; older databases are brought to it first.
    if (!CatchUpLayout())
        return false;
    for (const QString& name : std::as_const(fFileList)) {
        QFile f(dm.TempDir() + name);
        if (!f.open(QIODevice::ReadOnly)) {
            fErrorCount = 1;
            Q_EMIT ErrorCountChanged(fErrorCount);
            ReportError(name + QStringLiteral(": ") + f.errorString());
            return false;
        }
        // With the default transaction, a script commits only when none of its statements failed,
        // so a failed script leaves none of its own changes.
        const TScriptResult r = kres::db::RunScript(conn, QString::fromUtf8(f.readAll()));
        // Recorded even when the script then fails, so the list also names the failing script.
        fUpgrade.fScriptsRun << name; // only written here, read after the worker ends
        if (r.failed > 0) {
            fErrorCount = r.failed;
            Q_EMIT ErrorCountChanged(fErrorCount);
            for (const QString& e : r.errors)
                ReportError(name + QStringLiteral(": ") + e);
            // Later scripts build on this one; running them would only add noise before the restore.
            return false;
        }
    }
    return true;
}

void TUpgradeDBThread::Restore()
{
    TDatModule& dm = fUpgrade.Dat();
    TSqlDataModule& db = fUpgrade.Db();
    {
        // One CRLF-terminated line pairs the program path with its backup path for the updater.
        QFile list(dm.TempDir() + QStringLiteral("update_v2.list"));
        if (list.open(QIODevice::WriteOnly | QIODevice::Truncate))
            list.write((dm.AppDir() + dm.ExeName() + u';' + fUpgrade.ProgramBackupPath()).toLocal8Bit() +
                       "\r\n");
    }
    // Through the engine, never by copying files: another process (the command
    // line) may hold the database open, and replacing the file or its log
    // under it would lose its work or damage the file.
    bool restored = false;
    try {
        kres::db::RestoreFromFile(db.FDCon(), fUpgrade.DatabaseBackupPath(), db.ConnectionDef().key);
        restored = true;
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e);
    }
    // The updater starts only after the database is restored; otherwise the program is left as it
    // is and only KO is reported.
    if (restored) {
        // Falls back to update.list when update_v2.list could not be written above.
        const QString listName = QFile::exists(dm.TempDir() + QStringLiteral("update_v2.list"))
                                     ? QStringLiteral("update_v2.list")
                                     : QStringLiteral("update.list");
        StartUpdater(listName);
    } else {
        ReportError(kKO);
    }
}

bool TUpgradeDBThread::StartUpdater(const QString& listName)
{
    TDatModule& dm = fUpgrade.Dat();
    kres::platform::TLaunch launch;
    launch.program = dm.Updater() + TUpgradeDB::UpdaterName();
    // A single argument: the list, app, backup and log folders joined by ';'.
    launch.arguments << dm.TempDir() + listName + u';' + dm.AppDir() + u';' + dm.BackupDir() + u';' +
                            dm.LogsDir();
    launch.workingDir = dm.AppDir();
    launch.elevateUnlessWritable = dm.AppDir();
    QString error;
    // A missing or non-executable updater is reported with an empty error; trimmed drops the
    // trailing space this leaves.
    if (!QFileInfo(launch.program).isExecutable() ||
        !kres::platform::StartDetached(launch, nullptr, &error)) {
        ReportError(
            QStringLiteral("Nelze spustit aktualizační program %1 %2").arg(launch.program, error).trimmed());
        return false;
    }
    return true;
}
