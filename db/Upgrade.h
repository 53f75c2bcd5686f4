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
    bool RunScripts();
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
    // Name of the updater program in the updater folder.
    static QString UpdaterName() { return QStringLiteral("update"); }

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
    QStringList fScriptsRun;
};
