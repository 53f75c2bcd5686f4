/*
 * Works out where the program keeps its files and picks the database file, in one of three storage
 * modes recorded in FStorageData: portable (everything beside the executable), roaming (database
 * in the per-user folder) or programdata (database in the machine-wide folder). The constructor
 * runs fixed steps in order. InitPaths sets every path and a first guess of the mode,
 * SeedOptionsFile and CreateFolders prepare the profile and folders, and the migration may move
 * the database. ResolveDbPath then settles the mode from where the database now is, and only then
 * is the options file opened.
 */
#include "core/DatModule.h"

#include "core/Logging.h"
#include "core/Migration.h"
#include "core/Options.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>

namespace {

const QString kProgramFolder = QStringLiteral("Kresvolin/");
const QString kDbFile = QStringLiteral("Kresvolin.sdb");
const QString kOptionsFile = QStringLiteral("Kresvolin.xml");

// Empty stays empty, so a missing platform folder is not turned into a root path; "a/b" becomes
// "a/b/" and "a/b/" is kept.
QString withSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// Callers pass a base that already ends with a separator, so sub("x/", "tmp") gives "x/tmp/".
QString sub(const QString& base, const char* name)
{
    return base + QLatin1String(name) + QLatin1Char('/');
}

} // namespace

TDatModule::TDatModule(const TPlatformFolders& folders) : m_platform(folders)
{
    // Every path below is built by plain concatenation, so each platform folder must end with a
    // separator first.
    m_platform.appDir = withSlash(m_platform.appDir);
    m_platform.roamingAppData = withSlash(m_platform.roamingAppData);
    m_platform.localAppData = withSlash(m_platform.localAppData);
    m_platform.commonAppData = withSlash(m_platform.commonAppData);

    dataApl.Prihlasen = false;
    fIsOfflineMode = true;
    // InitPaths must come first: SeedOptionsFile reads FIsPortable, and Log, which it calls,
    // writes under FLogsDir.
    InitPaths();
    SeedOptionsFile();
    CreateFolders();

    TMigrateContext ctx;
    ctx.IsPortable = FIsPortable;
    ctx.RoamingDir = FUserDir;
    ctx.ProgramDataDir = FProgData;
    ctx.DbFileName = kDbFile;
    // Runs after the folders exist and before ResolveDbPath, because it may move the database
    // between the per-user and the machine-wide folder.
    const TMigrateResult migration = RunMigration(ctx);
    m_migrationCode = migration.Code;
    m_migrationMessage = migration.Message;
    if (!migration.LogoMessage.isEmpty())
        Log(migration.LogoMessage);

    ResolveDbPath();
    // Opened last, after SeedOptionsFile may have copied the default file into the per-user
    // folder.
    m_options = TOptions::OpenOrRecover(FUserDir + kOptionsFile, [this](const QString& line) { Log(line); });
}

TDatModule::~TDatModule()
{
    // Guarded in case OpenOrRecover gave no object.
    if (m_options)
        m_options->Save(true);
}

bool TDatModule::IsPortableInstall() const
{
    return ::IsPortableInstall(m_platform.appDir);
}

// In a portable install the program folder serves as the user folder; otherwise the per-user
// folder is created on each call, so callers can write into it at once.
QString TDatModule::vratAppDirRoaming() const
{
    if (IsPortableInstall())
        return m_platform.appDir;
    const QString dir = m_platform.roamingAppData + kProgramFolder;
    QDir().mkpath(dir);
    return dir;
}

// Unlike the other two folder getters this one creates nothing, so callers test whether it exists.
QString TDatModule::GetProgramDataDir() const
{
    if (IsPortableInstall())
        return m_platform.appDir;
    return m_platform.commonAppData + kProgramFolder;
}

QString TDatModule::GetLocalDir() const
{
    if (IsPortableInstall())
        return m_platform.appDir;
    const QString dir = m_platform.localAppData + kProgramFolder;
    QDir().mkpath(dir);
    return dir;
}

// Tmp, logs and data always go under the local folder, help and skin beside the program; only the
// database, backups, temp and logos depend on the mode. Example: not portable and the database
// file already in the per-user folder gives roaming mode, with temp and backups under the local
// folder and logos under the per-user one.
void TDatModule::InitPaths()
{
    const QString L = GetLocalDir();
    const QString P = GetProgramDataDir();
    const QString A = m_platform.appDir;

    FAppDir = A;
    FExeName = m_platform.exeName;
    FUserDir = vratAppDirRoaming();
    FLocalDir = L;
    // The updater is installed, and replaced by trellop, beside the program
    // in every storage mode; a per-user folder would hold no updater at all.
    FUpdater = A;

    FTmpDir = sub(L, "tmp");
    FLogsDir = sub(L, "logs");
    FHelpDir = sub(A, "help");
    FSkinDir = sub(A, "skin");
    FDataDir = sub(L, "data");

    FBackupDir = sub(P, "zalohy");
    FTempDir = sub(P, "temp");
    FLogoDir = sub(P, "loga");

    // In portable mode every getter above returned the program folder, so FProgData, set to
    // FUserDir, is the program folder too.
    FIsPortable = IsPortableInstall();
    if (FIsPortable) {
        FDbPath = A + kDbFile;
        FProgData = FUserDir;
        FBackupDir = sub(A, "zalohy");
        FTempDir = sub(A, "temp");
        FLogoDir = sub(A, "loga");
        FStorageData = QStringLiteral("portable");
        return;
    }

    FProgData = P;
    FStorageData = QStringLiteral("programdata");
    const QString roamingDb = FUserDir + kDbFile;
    // An existing per-user database wins; without it the machine-wide path is chosen even if no
    // file is there yet.
    if (QFileInfo::exists(roamingDb)) {
        FDbPath = roamingDb;
        FStorageData = QStringLiteral("roaming");
        FTempDir = sub(L, "temp");
        FLogoDir = sub(FUserDir, "loga");
        FBackupDir = sub(L, "zalohy");
    } else {
        FDbPath = P + kDbFile;
    }
}

// Acts only when the per-user options file is absent, so a user's own settings are never replaced;
// the machine-wide file serves as the default.
void TDatModule::SeedOptionsFile()
{
    if (FIsPortable)
        return;
    const QString roaming = vratAppDirRoaming();
    if (QFileInfo::exists(roaming + kOptionsFile))
        return;
    const QString P = GetProgramDataDir();
    const bool pExists = QFileInfo(P).isDir();
    QDir().mkpath(roaming);
    if (pExists && QFileInfo(P + kOptionsFile).isFile()) {
        // QFile::copy does not overwrite an existing target, so any leftover is removed first.
        QFile::remove(roaming + kOptionsFile);
        QFile::copy(P + kOptionsFile, roaming + kOptionsFile);
        Log(QStringLiteral("Nastaveny vychozi defaultni config z ProgramData do ") + roaming);
    } else if (pExists) {
        Log(QStringLiteral("CHYBA: XML_OPTION v ProgramData nenalezen, vytvoren prazdny profil ") + roaming);
    } else {
        Log(QStringLiteral("CHYBA: ProgramData slozka nenalezena, vytvoren prazdny profil ") + roaming);
    }
}

void TDatModule::CreateFolders()
{
    // mkpath creates missing parents and succeeds on existing folders, so this can run again after
    // ResolveDbPath re-points folders; the scans folder is created but not stored.
    for (const QString& dir :
         {FTmpDir, FLogsDir, FDataDir, FTempDir, FBackupDir, sub(FLocalDir, "skeny"), FLogoDir})
        QDir().mkpath(dir);
}

void TDatModule::ResolveDbPath()
{
    if (FIsPortable) {
        FDbPath = FAppDir + kDbFile;
        return;
    }
    const QString roamingDb = FUserDir + kDbFile;
    const QString pdDb = FProgData + kDbFile;
    // The machine-wide database is used only if its folder exists, is writable and holds the file;
    // otherwise the per-user path is taken even if no file exists there.
    if (QFileInfo(FProgData).isDir() && CanWriteDir(FProgData) && QFileInfo::exists(pdDb)) {
        FDbPath = pdDb;
        if (FStorageData != QLatin1String("programdata")) {
            // The database was just moved here: the folders follow it, as
            // they will on every later start.
            FStorageData = QStringLiteral("programdata");
            FTempDir = sub(FProgData, "temp");
            FLogoDir = sub(FProgData, "loga");
            FBackupDir = sub(FProgData, "zalohy");
            CreateFolders();
        }
        return;
    }
    FDbPath = roamingDb;
    // From here ProgDataDir() reports the per-user folder.
    FProgData = FUserDir;
    if (FStorageData != QLatin1String("roaming")) {
        // Working files cannot live in a machine-wide folder that is missing
        // or read-only; use the per-user layout of the roaming mode.
        FStorageData = QStringLiteral("roaming");
        FTempDir = sub(FLocalDir, "temp");
        FLogoDir = sub(FUserDir, "loga");
        FBackupDir = sub(FLocalDir, "zalohy");
        CreateFolders();
    }
}

int TDatModule::GetVersionApl()
{
    // Dots are dropped, not parsed: "1.90" gives 190 and "1.9" gives 19; text that is not a number
    // gives 0.
    return QString::fromLatin1(kVersionApl).remove(QLatin1Char('.')).toInt();
}

bool TDatModule::isAccessUser(TOpravneni opr) const
{
    const QString& flags = dataApl.Opravneni.str();
    const int pos = PermissionPosition(opr);
    // A flag string too short for the position means no access. Example: flags "10000001" with
    // oKVARN reads position 8, at(7) is '1', so true; oSuperUser reads at(1), '0', so false.
    return pos > 0 && flags.size() >= pos && flags.at(pos - 1) == QLatin1Char('1');
}

bool TDatModule::isAccessUser(TOpravneniKvarn opr) const
{
    const QString& flags = dataApl.KvarnOpravneni.str();
    const int pos = PermissionPosition(opr);
    // Every TOpravneniKvarn value maps to position 1, so only the first character is tested.
    return pos > 0 && flags.size() >= pos && flags.at(pos - 1) == QLatin1Char('1');
}

void TDatModule::Log(const QString& text, bool overwrite) const
{
    // Function-static, so every TDatModule and every thread share one lock over the debug log
    // file.
    static QMutex mutex;
    try {
        QMutexLocker lock(&mutex);
        // The first lines of a new installation come before the folders
        // exist; creating the logs folder keeps them.
        QDir().mkpath(FLogsDir);
        QFile file(FLogsDir + QStringLiteral("debug.log"));
        const QIODevice::OpenMode mode = overwrite ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                                   : (QIODevice::WriteOnly | QIODevice::Append);
        // A file that cannot be opened drops the line silently.
        if (!file.open(mode))
            return;
        const QDateTime now = QDateTime::currentDateTime();
        // The date uses the system locale's short format, so its layout varies between machines;
        // the time is always hh:mm:ss.
        const QLocale locale;
        const QString line = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                             now.time().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') + text +
                             QLatin1Char('\n');
        // Masking covers the whole line, using the secrets registered at this moment.
        file.write(kres::log::MaskSecrets(line.toUtf8()));
    } catch (...) {
        // The debug log must never disturb the program.
    }
}
