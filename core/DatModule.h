#pragma once
// The application data object: every folder of the installation, the storage
// mode, the logged-in user, the settings row and the options file.
#include "core/AppTypes.h"
#include "platform/SpecialFolders.h"

#include <QString>
#include <memory>

class TOptions;

class TDatModule
{
public:
    // Resolves the folders, seeds the options file, creates the folders, runs
    // the data folder migration and picks the database file.
    explicit TDatModule(const TPlatformFolders& folders = TPlatformFolders::FromSystem());
    // Saves the options, errors ignored.
    ~TDatModule();
    TDatModule(const TDatModule&) = delete;
    TDatModule& operator=(const TDatModule&) = delete;

    // Folders (each ends with a separator) and files.
    const QString& TmpDir() const { return FTmpDir; }
    const QString& LogsDir() const { return FLogsDir; }
    const QString& HelpDir() const { return FHelpDir; }
    const QString& BackupDir() const { return FBackupDir; }
    const QString& DbPath() const { return FDbPath; }
    const QString& SkinDir() const { return FSkinDir; }
    const QString& TempDir() const { return FTempDir; }
    const QString& DataDir() const { return FDataDir; }
    const QString& LogoDir() const { return FLogoDir; }
    const QString& ExeName() const { return FExeName; }
    const QString& AppDir() const { return FAppDir; }
    const QString& Updater() const { return FUpdater; }
    const QString& UserDir() const { return FUserDir; }
    const QString& LocalDir() const { return FLocalDir; }
    const QString& ProgDataDir() const { return FProgData; }
    const QString& StorageData() const { return FStorageData; }

    bool IsOfflineMode() const { return fIsOfflineMode; }
    void SetIsOfflineMode(bool v) { fIsOfflineMode = v; }
    bool IsPortable() const { return FIsPortable; }
    void SetIsPortable(bool v) { FIsPortable = v; }

    static int GetVersionApl();
    int VersionApl() const { return GetVersionApl(); }

    bool isAccessUser(TOpravneni opr) const;
    bool isAccessUser(TOpravneniKvarn opr) const;

    // Appends "date time text" to LogsDir + "debug.log"; never fails loudly.
    void Log(const QString& text, bool overwrite = false) const;

    TOptions& xmloptions() { return *m_options; }
    const TOptions& xmloptions() const { return *m_options; }

    // Result of this start's data folder migration (shown by diagnostics).
    int MigrationCode() const { return m_migrationCode; }
    const QString& MigrationMessage() const { return m_migrationMessage; }

    const TPlatformFolders& PlatformFolders() const { return m_platform; }

    TDataApl dataApl;
    TDataNastaveni dataNastaveni;
    TBrelkPozice BrelkPozice;

private:
    QString vratAppDirRoaming() const;
    QString GetProgramDataDir() const;
    QString GetLocalDir() const;
    bool IsPortableInstall() const;
    void InitPaths();
    void SeedOptionsFile();
    void CreateFolders();
    void ResolveDbPath();

    TPlatformFolders m_platform;
    bool fIsOfflineMode = true;
    QString FTmpDir, FLogsDir, FHelpDir, FBackupDir, FDbPath, FSkinDir, FTempDir, FDataDir, FLogoDir,
        FExeName, FAppDir, FUpdater, FUserDir, FLocalDir, FProgData, FStorageData;
    bool FIsPortable = false;
    int m_migrationCode = 0;
    QString m_migrationMessage;
    std::unique_ptr<TOptions> m_options;
};
