#pragma once
// The diagnostic package: one ZIP with "meta.json" (the installation and its
// environment), the recent log files and, on request, the last error and a
// sanitized copy of the configuration. Nothing here talks to the server, and
// no password or key ever enters the package.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <stdexcept>

class TDatModule;
class TSqlDataModule;

namespace kres::diag {

// What meta.json says about the installation.
struct TDiagMetaInput
{
    qint64 CustomerId = 0;
    QString UserName;
    QString InstallId;
    QString SessionId;
    QString AppName;
    QString AppVersion;
    QString Build;
    QString Channel;
    QString StorageMode;
    QString AppMigration;
    QString AppMigrationDate;
    QString OsVersion;
    qint32 OsBuild = 0;
    QString Arch;
    QString Locale;
    QString TimezoneId;
    QString TimezoneDisplay;
    bool IsAdmin = false;
    int CpuCount = 0;
    qint64 RamTotalMB = 0;
    qint64 FreeDiskAppMB = 0;
    qint64 TotalDiskAppMB = 0;
    QString ApiBaseUrl;
    bool ProxyDetected = false;
    QString ProxyMode;
    QString ProxyHost;
    int ProxyPort = 0;
    QString ExePath;
    QString ExeSha256;
    QString AppDataDir;
    QString LocalDataDir;
    QString ProgramDataDir;
    QString TempDir;
    QString LogRoot;
    QString ContextRoot;
    QString DbKind;
    QString DbPath;
    qint64 DbSizeMB = 0; // bytes, as the receiving side reads it
};

struct TDiagContextOptions
{
    bool IncludeConfigSanitized = false;
    bool IncludeLastError = false;
    QString UserNote;
    qint64 MaxBytes = 0; // 0 or less: no limit
};

// One log file chosen for the package.
struct TFilePick
{
    QString FullPath;
    QString ZipPath; // "logs/" + file name
    qint64 Bytes = 0;
    QString SHA256; // lowercase hexadecimal
    QDateTime ModifiedUtc;
};

// Shared by the sanitized configuration and the upload's proxy.
enum TDiagProxyMode
{
    dpmSystem,
    dpmNone,
    dpmManual
};

enum TDiagDbKind
{
    ddkUnknown,
    ddkSqlite,
    ddkSybase
};

struct TDiagProxyInfo
{
    TDiagProxyMode Mode = dpmNone;
    QString Host;
    int Port = 0;
    QString UserName;
    bool HasPassword = false;
};

struct TDiagDbInfo
{
    TDiagDbKind Kind = ddkUnknown;
    QString Path;
    QString PathWal;
    QString PathShm;
    qint64 SizeMB = 0; // bytes, like DbSizeMB
    qint64 SizeMBWal = 0;
    qint64 SizeMBShm = 0;
};

struct TDiagConfigSanitized
{
    QString ApiBaseUrl;
    TDiagProxyInfo Proxy;
    QString StorageMode;
    QString AppDataMode;
    TDiagDbInfo Db;
    bool SyncEnabled = false;
    int SyncThreads = 0;
    int SyncIntervalMin = 0;
    bool AutoUpdateEnabled = false;
    QString IDEStyle;
    bool BrelkDuplicita = false;
    qint16 BrelkODS_x = 0, BrelkODS_y = 0, BrelkODS_width = 0, BrelkODS_height = 0;
    qint16 BrelkADR_x = 0, BrelkADR_y = 0, BrelkADR_width = 0, BrelkADR_height = 0;
};

// Failures while building the package (the dialog shows the message).
class TDiagError : public std::runtime_error
{
public:
    explicit TDiagError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Range of the logs: 0 the last 24 hours, 1 the last 7 days; anything else
// is "unk" with the 24-hour window.
enum TDiagRange
{
    drLast24h = 0,
    drLast7d = 1
};
QString RangeModeName(int mode);
qint64 RangeWindowSeconds(int mode);

inline constexpr const char* kDiagSchemaId = "kresvolin.diagnostics.config_sanitized.v1";
inline constexpr qint64 kDiagMaxBytes = 20971520; // 20 MiB, the dialog's limit

struct TLogPick
{
    QList<TFilePick> Files;
    QDateTime NowUtc;
    QDateTime FromUtc;
    qint64 TotalBytes = 0;
};

// The "*.log" files of `folder` changed within the range, newest first, as
// many as fit into `maxBytes` (a file that does not fit is skipped; smaller,
// older ones may still be taken).
TLogPick PickLogFiles(const QString& folder, int mode, qint64 maxBytes,
                      const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

QString BuildMetaJson(const TDiagMetaInput& meta, int mode, const TDiagContextOptions& options,
                      const QList<TFilePick>& files, const QString& schemaId, const QDateTime& nowUtc,
                      const QDateTime& fromUtc);

TDiagConfigSanitized CollectConfigSanitized(TDatModule& dm, TSqlDataModule& sql);
QString ConfigSanitizedJson(const TDiagConfigSanitized& config,
                            const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

// The meta input of this installation and program (hashes the executable).
TDiagMetaInput CollectMetaInput(const TDatModule& dm);

// Every secret the program holds: the user's password, the proxy password,
// the configured database key and the default key (also registered with
// the log writer).
QList<QByteArray> CollectSecrets(const TDatModule& dm);

struct TDiagPackage
{
    QString MetaJson;
    QString ZipPath;
    bool Ok = false;
};

// Builds the ZIP in `outputFolder`. Every entry has `secrets` masked. Throws
// TDiagError when the ZIP cannot be written; a context file that cannot be
// added is left out.
TDiagPackage BuildDiagPackage(const TDiagMetaInput& meta, int mode, const TDiagContextOptions& options,
                              const QString& schemaId, const QString& outputFolder,
                              const QList<QByteArray>& secrets = {},
                              const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

// "KresvolinDiag_12345__20240513_101500_7d.zip"
QString DiagZipName(const TDiagMetaInput& meta, int mode, const QDateTime& nowUtc);

// `text` with each secret replaced by the mask.
QByteArray MaskSecrets(QByteArray text, const QList<QByteArray>& secrets);

// "yyyy-MM-ddTHH:mm:ssZ"
QString UtcStamp(const QDateTime& t);

} // namespace kres::diag
