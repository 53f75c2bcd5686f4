#pragma once
// The program's side of an update: asks the server for the current version,
// downloads the package with progress, unpacks it, rewrites its file list into
// absolute paths and starts the updater, which replaces the files once this
// program has ended.
#include "core/AppTypes.h"
#include "core/Worker.h"

#include <QByteArray>
#include <QSet>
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
// "folder of the kind + target;temporary folder + source". A line of no known
// kind (no space, another word) must already be written that way, with full
// paths. Every line must name a target inside the program folder that is
// neither a folder nor the settings or the data, and a file of the package
// (`packaged`, full paths as unpacked) that no other line names; blank lines
// are dropped. False (and `error`) when a line fails or none is left; then
// nothing is rewritten.
bool RewriteUpdateList(const QStringList& lines, const TUpdateFolders& folders, const QSet<QString>& packaged,
                       QStringList& out, QString& error);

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
    // A package may unpack to at most this many times its own size: more than
    // program files shrink to, far less than an entry made to swell.
    static constexpr qint64 kMaxExpansion = 20;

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
