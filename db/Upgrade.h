#pragma once
// Brings an older database up to the program's layout with the scripts
// embedded in the program (resource ":/sql"), backing up the database and the
// program first and restoring both when a script fails.
#include "core/Worker.h"

#include <QString>
#include <QStringList>

class TDatModule;
class TSqlDataModule;
class TUpgradeDB;

class TUpgradeDBThread : public TWorkerThread
{
    Q_OBJECT
public:
    explicit TUpgradeDBThread(TUpgradeDB& owner);

Q_SIGNALS:
    void ErrorCountChanged(int count);

protected:
    void Execute() override;

private:
    bool RunUpgrade();
    bool BackupDatabase();
    bool BackupProgram();
    bool Unpack();
    bool CatchUpLayout();
    bool RunScripts();
    void PruneBackups();
    void Restore();
    bool StartUpdater(const QString& listName);

    TUpgradeDB& fUpgrade;
    QStringList fFileList;
    int fErrorCount = 0;
};

class TUpgradeDB : public TWorkerOwner
{
    Q_OBJECT
public:
    TUpgradeDB(TDatModule& dm, TSqlDataModule& db, QObject* parent = nullptr);
    // The worker reads this object's members; a started upgrade is never cut short.
    ~TUpgradeDB() override { StopAndWait(); }

    int ErrorCount() const { return fErrorCount; }
    const QString& ErrorString() const { return fErrorString; }
    const QString& Version() const { return fVersion; }
    const QString& BackupName() const { return fBackupName; }
    QString DatabaseBackupPath() const;
    QString ProgramBackupPath() const;
    // Scripts run by the last upgrade, in order.
    const QStringList& ScriptsRun() const { return fScriptsRun; }
    // Where the scripts archive comes from (tests replace it).
    void SetScriptsArchive(const QString& path) { fArchive = path; }
    const QString& ScriptsArchive() const { return fArchive; }
    // Where the layout and shipped rows that older databases are brought to come from.
    const QString& SchemaFolder() const { return fSchemaFolder; }
    // Name of the updater program in the updater folder.
    static QString UpdaterName() { return QStringLiteral("update"); }
    // Backups of each kind (database, program) left in the backup folder at
    // most; a failing upgrade repeats on every start and would fill it.
    static constexpr int kKeptBackups = 3;

    // A database written by a newer program: it is left alone, never upgraded.
    static bool IsNewerThanProgram(const QString& versionText);
    static QString NewerDatabaseMessage(const QString& versionText);

    TDatModule& Dat() { return fDm; }
    TSqlDataModule& Db() { return fDb; }

Q_SIGNALS:
    void ErrorCountChanged(int count);

protected:
    TWorkerThread* CreateWorker() override;

private:
    friend class TUpgradeDBThread;
    TDatModule& fDm;
    TSqlDataModule& fDb;
    int fErrorCount = 0;
    QString fErrorString;
    QString fVersion;
    QString fBackupName;
    QString fArchive = QStringLiteral(":/sql");
    QString fSchemaFolder = QStringLiteral(":/schema");
    QStringList fScriptsRun;
};
