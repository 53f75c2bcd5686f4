#pragma once
// The program's side of an update: asks the server for the current version,
// downloads the package with progress, unpacks it, rewrites its file list into
// absolute paths and starts the updater, which replaces the files once this
// program has ended.
#include "core/AppTypes.h"
#include "core/Worker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TDatModule;

enum TBRELKUpgradeThreadTask
{
    uttTestUpgrades,
    uttDownloadUpgrade
};

// The folders the kinds of a file list stand for.
struct TUpdateFolders
{
    QString apl;  // program folder
    QString usr;  // user folder ("usr" and "cfg")
    QString loc;  // local folder
    QString dat;  // program data folder
    QString temp; // where the package was unpacked
};

// Rewrites the lines "kind source;target" of a package's file list into
// "folder of the kind + target;temporary folder + source". Lines without a
// space or of an unknown kind stay as they are. False (and `error`) when a
// line would reach outside its folder or replace the settings or the data;
// then nothing is rewritten.
bool RewriteUpdateList(const QStringList& lines, const TUpdateFolders& folders, QStringList& out,
                       QString& error);

class TBRELKUpgrade;

class TBRELKUpgradeThread : public TWorkerThread
{
    Q_OBJECT
public:
    TBRELKUpgradeThread(const TDataNastaveni& data, TBRELKUpgradeThreadTask task, QObject* parent = nullptr);

Q_SIGNALS:
    // The outcome, delivered before the thread reports its end.
    void Done(const QString& version, const QByteArray& package, qint64 announced, const QString& error);

protected:
    void Execute() override;

private:
    bool VersionRequest(QString& version, QString& error);

    TDataNastaveni fData;
    TBRELKUpgradeThreadTask fTask;
};

class TBRELKUpgrade : public TWorkerOwner
{
    Q_OBJECT
public:
    explicit TBRELKUpgrade(TDatModule& dm, QObject* parent = nullptr);
    ~TBRELKUpgrade() override;

    // Drops the package, the version, the name and the progress.
    void Clear();
    // The version request on the calling thread; true when the server named a
    // version (then fOnNewBRELKFound is raised).
    bool TestUpgrades();
    // The version request in the background; fOnNewBRELKFound follows in any case.
    void TestUpgradesInBackground();
    // Downloads in the background; fOnNewBRELKFound follows in any case, with
    // no package after a failure.
    void DownloadUpgrade();
    // Installs the downloaded package: true when the updater was started.
    bool UpgradeBRELK();
    QString GetLastErrorMsg() const { return fLastErrorMsg; }

    const QString& OnlineBRELKVersion() const { return fOnlineBRELKVersion; }
    const QString& OnlineBRELKName() const { return fOnlineBRELKName; }
    bool HasPackage() const { return !fOnlineBRELK.isEmpty(); }
    qint64 OnlineProgress() const { return fOnlineProgress; }
    qint64 OnlineProgressMax() const { return fOnlineProgressMax; }

    // "kresvolin_1_91.zip" for version 1.91.
    static QString PackageName(const QString& version);
    // Days an old program backup is kept.
    static constexpr int kBackupDays = 7;

Q_SIGNALS:
    void fOnNewBRELKFound(TBRELKUpgrade* sender);
    void fOnNewBRELKProgress(TBRELKUpgrade* sender);
    void fOnNewBRELKProgressMax(TBRELKUpgrade* sender);

protected:
    TWorkerThread* CreateWorker() override;

private:
    void DeleteOldBackups();
    bool Unpack(QString& listName);
    bool StartUpdater(const QString& listName);
    void RemoveUnpacked();

    TDatModule& m_dm;
    TDataNastaveni fData;
    QByteArray fOnlineBRELK;
    QString fOnlineBRELKVersion;
    QString fOnlineBRELKName;
    qint64 fOnlineProgress = 0;
    qint64 fOnlineProgressMax = -1;
    QString fLastErrorMsg;
    TBRELKUpgradeThreadTask m_task = uttTestUpgrades;
    QStringList m_unpacked; // files this install wrote, removed when it fails
};
