/*
 * Gathers facts about the installation, environment and settings, picks recent log files and
 * writes them with a meta.json into a ZIP diagnostic package. CollectMetaInput and CollectSecrets
 * read the application data; BuildDiagPackage then picks logs by age and size budget, snapshots
 * and masks each one, builds the JSON from the masked facts and writes everything through
 * TZipWriter, which deletes a partial archive when anything throws. CollectConfigSanitized and
 * ConfigSanitizedJson produce a settings summary in which the proxy password is reduced to a flag.
 * Errors meant for the user are thrown as TDiagError with Czech text.
 */
#include "diagnostics/DiagPackage.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/Migration.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "diagnostics/JsonWriter.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace kres::diag {

namespace {

// 1024 × 1024; the sizes divided by it are truncated to whole megabytes.
constexpr qint64 kMB = 1048576;

QString Sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// SHA-256 of a whole file, read in blocks; empty when it cannot be read.
QString Sha256OfFile(const QString& path, bool* ok = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Passing the open file lets the hash read it in blocks instead of loading the whole program
    // into memory.
    hash.addData(&f);
    if (ok)
        *ok = true;
    return QString::fromLatin1(hash.result().toHex());
}

qint64 NumberOr0(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Blank or non-numeric text yields 0, which CollectMetaInput treats as no customer number.
    return ok ? v : 0;
}

QString ArchName()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("x86_64"))
        return QStringLiteral("x64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("x86");
    if (arch == QLatin1String("arm64"))
        return QStringLiteral("arm64");
    // Checked after the exact "arm64" test, so any other arm variant falls into the general "arm"
    // bucket.
    if (arch.startsWith(QLatin1String("arm")))
        return QStringLiteral("arm");
    return QStringLiteral("unknown");
}

// A regular file, rw-r--r--.
constexpr zip_uint32_t kEntryMode = 0100644;

// Every text of `m` with the secrets masked, before any of it is escaped.
TDiagMetaInput Masked(TDiagMetaInput m, const QList<QByteArray>& secrets)
{
    // Takes `m` by value and returns the masked copy, so the caller's data stays as collected;
    // numeric and boolean fields are not listed because only text can hold a secret.
    for (QString TDiagMetaInput::*field :
         {&TDiagMetaInput::UserName,        &TDiagMetaInput::InstallId,
          &TDiagMetaInput::SessionId,       &TDiagMetaInput::AppName,
          &TDiagMetaInput::AppVersion,      &TDiagMetaInput::Build,
          &TDiagMetaInput::Channel,         &TDiagMetaInput::StorageMode,
          &TDiagMetaInput::AppMigration,    &TDiagMetaInput::AppMigrationDate,
          &TDiagMetaInput::OsVersion,       &TDiagMetaInput::Arch,
          &TDiagMetaInput::Locale,          &TDiagMetaInput::TimezoneId,
          &TDiagMetaInput::TimezoneDisplay, &TDiagMetaInput::ApiBaseUrl,
          &TDiagMetaInput::ProxyMode,       &TDiagMetaInput::ProxyHost,
          &TDiagMetaInput::ExePath,         &TDiagMetaInput::ExeSha256,
          &TDiagMetaInput::AppDataDir,      &TDiagMetaInput::LocalDataDir,
          &TDiagMetaInput::ProgramDataDir,  &TDiagMetaInput::TempDir,
          &TDiagMetaInput::LogRoot,         &TDiagMetaInput::ContextRoot,
          &TDiagMetaInput::DbKind,          &TDiagMetaInput::DbPath})
        m.*field = QString::fromUtf8(MaskSecrets((m.*field).toUtf8(), secrets));
    return m;
}

// The entries of the ZIP are kept in memory until it is closed (libzip reads
// its sources only then).
class TZipWriter
{
public:
    explicit TZipWriter(const QString& path) : m_path(path)
    {
        int err = 0;
        // ZIP_TRUNCATE starts from an empty archive even if a file of that name already exists.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!m_zip) {
            zip_error_t error;
            // zip_open reports failure only as an error code, so it is turned into text through a
            // temporary zip_error_t, which must be released again.
            zip_error_init_with_code(&error, err);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw TDiagError(QStringLiteral("Balíček %1 nelze vytvořit: %2").arg(path, text));
        }
    }
    ~TZipWriter()
    {
        // m_zip is still set only when Close never succeeded, so a writer left by an exception
        // throws away the archive and deletes whatever file was already there.
        if (m_zip) {
            zip_discard(m_zip);
            QFile::remove(m_path);
        }
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void Add(const QString& name, const QByteArray& data, const QDateTime& modified)
    {
        // libzip stores only a pointer to the buffer (freep is 0) and reads it at zip_close, so a
        // copy is kept for the writer's lifetime; the unique_ptr keeps each buffer at the same
        // address while the vector grows.
        m_keep.push_back(std::make_unique<QByteArray>(data));
        const QByteArray& kept = *m_keep.back();
        zip_source_t* src = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
        if (!src)
            fail(name);
        const zip_int64_t index =
            zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The source is freed here only because zip_file_add failed; after a successful add
            // the archive owns it.
            zip_source_free(src);
            fail(name);
        }
        zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        // libzip's default lets anyone who unpacks it write to the files.
        zip_file_set_external_attributes(m_zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, kEntryMode << 16);
        // An invalid time leaves libzip's default modification time on the entry.
        if (modified.isValid())
            zip_file_set_mtime(m_zip, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
    }

    void Close()
    {
        // On failure m_zip stays set, so after fail throws, the destructor discards the archive
        // and removes the file.
        if (zip_close(m_zip) != 0)
            fail(QString());
        m_zip = nullptr;
    }

private:
    [[noreturn]] void fail(const QString& entry)
    {
        // The archive's own last error explains the failure; an empty entry name means the failure
        // came from closing.
        const QString text = QString::fromUtf8(zip_strerror(m_zip));
        throw TDiagError(entry.isEmpty() ? QStringLiteral("Balíček %1 nelze zapsat: %2").arg(m_path, text)
                                         : QStringLiteral("Do balíčku nelze přidat %1: %2").arg(entry, text));
    }

    QString m_path;
    zip_t* m_zip = nullptr;
    std::vector<std::unique_ptr<QByteArray>> m_keep;
};

// Reads at most `limit` bytes: a log that grows meanwhile is taken as it was picked.
bool ReadSnapshot(const QString& path, qint64 limit, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A negative limit reads the whole file; a limit stops the read at the size seen when the file
    // was picked.
    out = limit >= 0 ? f.read(limit) : f.readAll();
    // An empty file still counts as read; only an open failure or a read error returns false.
    return f.error() == QFileDevice::NoError;
}

QString ProxyModeName(TDiagProxyMode mode)
{
    switch (mode) {
    case dpmNone:
        return QStringLiteral("none");
    case dpmSystem:
        return QStringLiteral("system");
    case dpmManual:
        return QStringLiteral("manual");
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return QStringLiteral("unknown");
}

QString DbKindName(TDiagDbKind kind)
{
    switch (kind) {
    case ddkSqlite:
        return QStringLiteral("sqlite");
    case ddkSybase:
        return QStringLiteral("sybase");
    case ddkUnknown:
        break;
    }
    return QStringLiteral("unknown");
}

qint16 TemplateValue(const TDbStatement& st, int column)
{
    // A NULL column reads as 0, the same as a window value that is not set.
    if (st.IsNull(column))
        return 0;
    bool ok = false;
    const int v = st.Text(column).trimmed().toInt(&ok);
    // Values outside −32768…32767, such as "40000", are rejected rather than truncated into the
    // qint16 fields; the error ends the whole settings summary.
    if (!ok || v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw TDiagError(QStringLiteral("Hodnota šablony „%1“ není celé číslo").arg(st.Text(column)));
    return qint16(v);
}

} // namespace

QString UtcStamp(const QDateTime& t)
{
    // Converted to UTC first, so the trailing Z is true whatever time zone the stamp came in.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString RangeModeName(int mode)
{
    switch (mode) {
    case drLast24h:
        return QStringLiteral("24h");
    case drLast7d:
        return QStringLiteral("7d");
    default:
        return QStringLiteral("unk");
    }
}

qint64 RangeWindowSeconds(int mode)
{
    // The 7-day mode gives 168 × 3600 = 604800 seconds; every other mode, including unknown ones,
    // gets the 24-hour window of 1440 × 60 = 86400.
    return mode == drLast7d ? qint64(168) * 3600 : qint64(1440) * 60;
}

QByteArray MaskSecrets(QByteArray text, const QList<QByteArray>& secrets)
{
    return kres::log::MaskSecrets(text, secrets);
}

TLogPick PickLogFiles(const QString& folder, int mode, qint64 maxBytes, const QDateTime& nowUtc)
{
    TLogPick pick;
    const QDir dir(folder);
    // A missing folder returns a pick whose NowUtc is invalid; BuildDiagPackage checks that and
    // fills the times itself.
    if (folder.isEmpty() || !dir.exists())
        return pick;
    pick.NowUtc = nowUtc.toUTC();
    pick.FromUtc = pick.NowUtc.addSecs(-RangeWindowSeconds(mode));

    QList<QFileInfo> candidates;
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden)) {
        // A log counts when it was last changed inside the window, however old its first lines
        // are.
        if (fi.lastModified().toUTC() >= pick.FromUtc)
            candidates << fi;
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        // Newest first; logs with the same time are ordered by name so the choice does not depend
        // on directory order.
        return ta != tb ? ta > tb : a.fileName() < b.fileName();
    });
    for (const QFileInfo& fi : candidates) {
        const qint64 size = fi.size();
        // A maxBytes below 1 means no limit. A log that would overflow the budget is skipped but
        // smaller, older ones can still fit: with a budget of 10 and logs of 6, 5 and 3 bytes, the
        // 6 and the 3 are taken for 9 bytes.
        if (maxBytes >= 1 && pick.TotalBytes + size > maxBytes)
            continue;
        TFilePick f;
        f.FullPath = fi.absoluteFilePath();
        f.ZipPath = QStringLiteral("logs/") + fi.fileName();
        f.Bytes = size;
        // This hash describes the file on disk; BuildDiagPackage replaces it with the hash of the
        // masked copy it packs.
        f.SHA256 = Sha256OfFile(f.FullPath);
        f.ModifiedUtc = fi.lastModified().toUTC();
        pick.Files << f;
        pick.TotalBytes += size;
    }
    return pick;
}

QString BuildMetaJson(const TDiagMetaInput& m, int mode, const TDiagContextOptions& options,
                      const QList<TFilePick>& files, const QString& schemaId, const QDateTime& nowUtc,
                      const QDateTime& fromUtc)
{
    TJsonObject root;
    // The schema id comes from the request, so callers can stamp a different one than the config
    // summary uses.
    root.Text(QStringLiteral("schema"), schemaId);
    root.Text(QStringLiteral("createdAtUtc"), UtcStamp(nowUtc));
    root.Object(QStringLiteral("range"), TJsonObject()
                                             .Text(QStringLiteral("mode"), RangeModeName(mode))
                                             .Text(QStringLiteral("fromUtc"), UtcStamp(fromUtc))
                                             .Text(QStringLiteral("toUtc"), UtcStamp(nowUtc))
                                             .NumberNonZero(QStringLiteral("maxBytes"), options.MaxBytes));
    root.Object(QStringLiteral("customer"),
                TJsonObject()
                    .Number(QStringLiteral("customerId"), m.CustomerId)
                    .TextAlways(QStringLiteral("userName"), m.UserName)
                    .Text(QStringLiteral("loginMethod"), QStringLiteral("basic")));
    root.Object(QStringLiteral("installation"),
                TJsonObject()
                    .Text(QStringLiteral("installId"), m.InstallId)
                    .Text(QStringLiteral("sessionId"), m.SessionId)
                    .Text(QStringLiteral("storageData"), m.StorageMode)
                    .Text(QStringLiteral("migration"), m.AppMigration)
                    .Text(QStringLiteral("migrationDate"), m.AppMigrationDate));
    root.Object(QStringLiteral("app"), TJsonObject()
                                           .Text(QStringLiteral("name"), m.AppName)
                                           .Text(QStringLiteral("version"), m.AppVersion)
                                           .Text(QStringLiteral("build"), m.Build)
                                           .Text(QStringLiteral("channel"), m.Channel));
    // The operating system name is fixed; only the version and build come from the collected
    // facts.
    root.Object(QStringLiteral("environment"),
                TJsonObject()
                    .Text(QStringLiteral("os"), QStringLiteral("Linux"))
                    .Text(QStringLiteral("osVersion"), m.OsVersion)
                    .NumberNonZero(QStringLiteral("osBuild"), m.OsBuild)
                    .Text(QStringLiteral("arch"), m.Arch)
                    .Text(QStringLiteral("locale"), m.Locale)
                    .Text(QStringLiteral("timezoneId"), m.TimezoneId)
                    .Text(QStringLiteral("timezoneDisplay"), m.TimezoneDisplay)
                    .Bool(QStringLiteral("isAdmin"), m.IsAdmin)
                    .Number(QStringLiteral("cpuCount"), m.CpuCount)
                    .Number(QStringLiteral("ramTotalMB"), m.RamTotalMB)
                    .Number(QStringLiteral("freeDiskAppMB"), m.FreeDiskAppMB)
                    .NumberNonZero(QStringLiteral("totalDiskAppMB"), m.TotalDiskAppMB));
    root.Object(QStringLiteral("network"), TJsonObject()
                                               .Text(QStringLiteral("apiBaseUrl"), m.ApiBaseUrl)
                                               .Bool(QStringLiteral("proxyDetected"), m.ProxyDetected)
                                               .Text(QStringLiteral("proxyMode"), m.ProxyMode)
                                               .Text(QStringLiteral("proxyHost"), m.ProxyHost)
                                               .Number(QStringLiteral("proxyPort"), m.ProxyPort));
    root.Object(QStringLiteral("runtime"), TJsonObject()
                                               .Text(QStringLiteral("exePath"), m.ExePath)
                                               .Text(QStringLiteral("exeSha256"), m.ExeSha256));
    root.Object(QStringLiteral("paths"), TJsonObject()
                                             .Text(QStringLiteral("appDataDir"), m.AppDataDir)
                                             .Text(QStringLiteral("programDataDir"), m.ProgramDataDir)
                                             .Text(QStringLiteral("localDataDir"), m.LocalDataDir)
                                             .Text(QStringLiteral("tempDir"), m.TempDir)
                                             .Text(QStringLiteral("logRoot"), m.LogRoot)
                                             .Text(QStringLiteral("contextRoot"), m.ContextRoot));
    root.Object(QStringLiteral("db"), TJsonObject()
                                          .Text(QStringLiteral("kind"), m.DbKind)
                                          .Text(QStringLiteral("path"), m.DbPath)
                                          .NumberNonZero(QStringLiteral("sizeMB"), m.DbSizeMB));
    QList<TJsonObject> items;
    // Each entry uses the size and hash of the masked content written into the ZIP, so a recipient
    // can verify the packed files.
    for (const TFilePick& f : files)
        items << TJsonObject()
                     .TextAlways(QStringLiteral("path"), f.ZipPath)
                     .Number(QStringLiteral("bytes"), f.Bytes)
                     .TextAlways(QStringLiteral("sha256"), f.SHA256);
    root.Array(QStringLiteral("files"), items);
    // The note is trimmed, so a note of only spaces is written the same as an empty one.
    root.Text(QStringLiteral("userNote"), options.UserNote.trimmed());
    return QString::fromUtf8(root.ToJson());
}

TDiagConfigSanitized CollectConfigSanitized(TDatModule& dm, TSqlDataModule& sql)
{
    const TDataNastaveni& n = dm.dataNastaveni;
    TDiagConfigSanitized c;
    c.ApiBaseUrl = n.Url;
    c.StorageMode = dm.StorageData();
    // Proxy details are filled only when ProxyUse is exactly 1; ProxyIE equal to 1 means the
    // system proxy, any other value a manual one.
    if (n.ProxyUse == 1) {
        c.Proxy.Mode = n.ProxyIE == 1 ? dpmSystem : dpmManual;
        c.Proxy.Host = n.ProxyName;
        c.Proxy.Port = n.ProxyPort;
        c.Proxy.UserName = n.ProxyUser;
        // Only whether a non-blank password exists is recorded, never the password itself.
        c.Proxy.HasPassword = !n.ProxyPass.trimmed().isEmpty();
    } else {
        c.Proxy.Mode = dpmNone;
    }
    const QFileInfo db(dm.DbPath());
    if (db.exists()) {
        c.Db.Kind = ddkSqlite;
        // Only the file name is kept, not the folder it is in.
        c.Db.Path = db.fileName();
        c.Db.SizeMB = db.size();
        // SQLite's write-ahead log and shared-memory files sit next to the database with these
        // suffixes; each is reported only when present.
        const QFileInfo wal(db.absoluteFilePath() + QStringLiteral("-wal"));
        if (wal.exists()) {
            c.Db.PathWal = wal.fileName();
            c.Db.SizeMBWal = wal.size();
        }
        const QFileInfo shm(db.absoluteFilePath() + QStringLiteral("-shm"));
        if (shm.exists()) {
            c.Db.PathShm = shm.fileName();
            c.Db.SizeMBShm = shm.size();
        }
    } else {
        c.Db.Kind = ddkUnknown;
    }
    c.SyncEnabled = true;
    c.SyncThreads = 3;
    // The sync values are fixed here, not read from the settings.
    c.SyncIntervalMin = -1;
    c.AutoUpdateEnabled = n.Aktualizace != 0;
    c.BrelkDuplicita = n.Duplicita;
    c.IDEStyle = dm.xmloptions().IDEStyle();

    // Reads the first non-default row of brelk_sablona for the given address type; with no such
    // row the four fields keep the defaults they had in the new struct. Type 1 fills the ODS
    // fields and type 2 the ADR fields.
    auto window = [&](int type, qint16& x, qint16& y, qint16& w, qint16& h) {
        TDbStatement st(sql.FDCon(), QStringLiteral("SELECT x,y,width,height,nazev FROM brelk_sablona WHERE "
                                                    "typ_adresy = :typ AND prednastavena = 0"));
        st.Bind(QStringLiteral(":typ"), type);
        if (!st.Step())
            return;
        x = TemplateValue(st, 0);
        y = TemplateValue(st, 1);
        w = TemplateValue(st, 2);
        h = TemplateValue(st, 3);
    };
    window(1, c.BrelkODS_x, c.BrelkODS_y, c.BrelkODS_width, c.BrelkODS_height);
    window(2, c.BrelkADR_x, c.BrelkADR_y, c.BrelkADR_width, c.BrelkADR_height);
    return c;
}

QString ConfigSanitizedJson(const TDiagConfigSanitized& c, const QDateTime& nowUtc)
{
    TJsonObject proxy;
    proxy.TextAlways(QStringLiteral("mode"), ProxyModeName(c.Proxy.Mode));
    // Host, port, user and password flag matter only for a manual proxy, so they are written in
    // that mode alone.
    if (c.Proxy.Mode == dpmManual) {
        proxy.Text(QStringLiteral("host"), c.Proxy.Host)
            .NumberNonZero(QStringLiteral("port"), c.Proxy.Port)
            .Text(QStringLiteral("username"), c.Proxy.UserName)
            .Bool(QStringLiteral("hasPassword"), c.Proxy.HasPassword);
    }
    TJsonObject root;
    root.Text(QStringLiteral("schema"), QString::fromLatin1(kDiagSchemaId));
    root.Text(QStringLiteral("createdAtUtc"), UtcStamp(nowUtc));
    root.Object(QStringLiteral("connection"),
                TJsonObject()
                    .Text(QStringLiteral("apiBaseUrl"), c.ApiBaseUrl)
                    .Object(QStringLiteral("proxy"), proxy, true),
                true);
    root.Object(QStringLiteral("storage"),
                TJsonObject()
                    .Text(QStringLiteral("storageMode"), c.StorageMode)
                    .Text(QStringLiteral("appDataMode"), c.AppDataMode),
                true);
    root.Object(QStringLiteral("database"),
                TJsonObject()
                    .TextAlways(QStringLiteral("kind"), DbKindName(c.Db.Kind))
                    .Text(QStringLiteral("path"), c.Db.Path)
                    .NumberNonZero(QStringLiteral("sizeMB"), c.Db.SizeMB)
                    .Text(QStringLiteral("pathWal"), c.Db.PathWal)
                    .NumberNonZero(QStringLiteral("sizeMBWal"), c.Db.SizeMBWal)
                    .Text(QStringLiteral("pathShm"), c.Db.PathShm)
                    .NumberNonZero(QStringLiteral("sizeMBShm"), c.Db.SizeMBShm),
                true);
    root.Object(QStringLiteral("features"),
                TJsonObject()
                    .Bool(QStringLiteral("syncEnabled"), c.SyncEnabled)
                    .Number(QStringLiteral("syncThreads"), c.SyncThreads)
                    .Number(QStringLiteral("syncIntervalMin"), c.SyncIntervalMin)
                    .Bool(QStringLiteral("autoUpdateEnabled"), c.AutoUpdateEnabled)
                    .Bool(QStringLiteral("brelkDuplicita"), c.BrelkDuplicita)
                    .NumberNonZero(QStringLiteral("brelkODS_X"), c.BrelkODS_x)
                    .NumberNonZero(QStringLiteral("brelkODS_width"), c.BrelkODS_width)
                    .NumberNonZero(QStringLiteral("brelkODS_height"), c.BrelkODS_height)
                    .NumberNonZero(QStringLiteral("brelkADR_X"), c.BrelkADR_x)
                    .NumberNonZero(QStringLiteral("brelkADR_width"), c.BrelkADR_width)
                    .NumberNonZero(QStringLiteral("brelkADR_height"), c.BrelkADR_height)
                    .NumberNonZero(QStringLiteral("brelkODS_Y"), c.BrelkODS_y)
                    .NumberNonZero(QStringLiteral("brelkADR_Y"), c.BrelkADR_y)
                    .Text(QStringLiteral("IDEStyle"), c.IDEStyle),
                true);
    return QString::fromUtf8(root.ToJson());
}

TDiagMetaInput CollectMetaInput(const TDatModule& dm)
{
    TDiagMetaInput m;
    m.CustomerId = NumberOr0(dm.dataApl.Kodzak);
    // A missing or non-numeric Kodzak falls back to Idregistrace; if both fail the id stays 0.
    if (m.CustomerId == 0)
        m.CustomerId = NumberOr0(dm.dataApl.Idregistrace);
    m.UserName = dm.dataApl.User;
    m.AppName = QStringLiteral("Kresvolin");
    m.AppVersion = QString::fromLatin1(kVersionApl);
    m.Build = QStringLiteral("000");
    m.Channel = QStringLiteral("release");
    m.StorageMode = dm.StorageData();

    QFile state(dm.ProgDataDir() + QLatin1String(kMigrationStateFile));
    if (state.open(QIODevice::ReadOnly)) {
        QStringList lines = QString::fromUtf8(state.readAll()).split(QLatin1Char('\n'));
        // A file "A\nxyz\n" splits into "A", "xyz" and an empty string; dropping that last one
        // leaves the two lines the check below expects.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the final line break ends a line, it does not start one
        for (QString& l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        // Any other line count leaves both migration fields empty rather than guessing which line
        // is which.
        if (lines.size() == 2) {
            m.AppMigration = lines.at(0).left(1);
            m.AppMigrationDate = lines.at(1).left(20);
        }
    }

    const kres::platform::TOsInfo os = kres::platform::OsInfo();
    m.OsVersion =
        QStringLiteral("%1 %2.%3 (Build %4)").arg(os.name).arg(os.major).arg(os.minor).arg(os.build);
    m.OsBuild = os.build;
    m.Arch = ArchName();
    QString locale = QLocale::system().name();
    // An empty or "C" system locale says nothing useful, so the application's default locale is
    // used instead.
    if (locale.isEmpty() || locale == QLatin1String("C"))
        locale = QLocale().name();
    // Underscores become hyphens, so "cs_CZ" is written as "cs-CZ".
    m.Locale = locale.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    m.TimezoneId = QString::fromUtf8(zone.id());
    m.TimezoneDisplay = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName);
    m.IsAdmin = false;
    m.CpuCount = QThread::idealThreadCount();
    m.RamTotalMB = kres::platform::TotalMemoryBytes() / kMB;
    // The free space is measured on the disk holding the application folder, or the program's own
    // folder when no application folder is set.
    const QStorageInfo disk(dm.AppDir().isEmpty() ? QCoreApplication::applicationDirPath() : dm.AppDir());
    if (disk.isValid()) {
        m.FreeDiskAppMB = disk.bytesAvailable() / kMB;
        m.TotalDiskAppMB = disk.bytesTotal() / kMB;
    }

    const TDataNastaveni& n = dm.dataNastaveni;
    m.ApiBaseUrl = n.Url;
    m.ProxyDetected = n.ProxyUse == 1;
    if (m.ProxyDetected) {
        m.ProxyMode = n.ProxyIE == 1 ? QStringLiteral("system") : QStringLiteral("manual");
        m.ProxyHost = n.ProxyName;
        m.ProxyPort = n.ProxyPort;
    }

    m.ExePath = QCoreApplication::applicationFilePath();
    bool readable = false;
    m.ExeSha256 = Sha256OfFile(m.ExePath, &readable);
    // An unreadable program file fails the whole package, unlike a missing log.
    if (!readable)
        throw TDiagError(QStringLiteral("Program %1 nelze přečíst").arg(m.ExePath));

    m.AppDataDir = dm.UserDir();
    m.LocalDataDir = dm.LocalDir();
    m.ProgramDataDir = dm.ProgDataDir();
    m.TempDir = dm.TempDir();
    m.LogRoot = dm.LogsDir();
    // Context files are looked for in the log folder.
    m.ContextRoot = m.LogRoot;
    m.DbKind = QStringLiteral("sqlite");
    m.DbPath = dm.DbPath();
    m.DbSizeMB = QFileInfo(dm.DbPath()).exists() ? QFileInfo(dm.DbPath()).size() : 0;
    return m;
}

QList<QByteArray> CollectSecrets(const TDatModule& dm)
{
    const QString candidates[] = {
        dm.dataApl.Passwd,
        dm.dataNastaveni.ProxyPass,
        QString::fromUtf8(TSqlDataModule::ConfiguredKey(dm)),
        QString::fromUtf8(TSqlDataModule::DefaultKey()),
    };
    // Each candidate is registered with the logger's secret list, and the whole list is returned,
    // so secrets registered elsewhere are masked as well.
    for (const QString& s : candidates)
        kres::log::AddSecret(s);
    return kres::log::Secrets();
}

QString DiagZipName(const TDiagMetaInput& meta, int mode, const QDateTime& nowUtc)
{
    QString app = meta.AppName;
    // Characters not allowed in Windows file names become underscores.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        app.replace(c, QLatin1Char('_'));
    // For an InstallId beginning "ab-cdefgh", left(8) gives "ab-cdefg" and removing the hyphen
    // leaves "abcdefg".
    const QString install = meta.InstallId.left(8).remove(QLatin1Char('-'));
    // With AppName "Kresvolin", customer 42 and that id, the name is "KresvolinDiag_42_abcdefg_"
    // followed by the local time as yyyyMMdd_HHmmss and "_7d.zip" for the 7-day range.
    return QStringLiteral("%1Diag_%2_%3_%4_%5.zip")
        .arg(app)
        .arg(meta.CustomerId)
        .arg(install, nowUtc.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), RangeModeName(mode));
}

TDiagPackage BuildDiagPackage(const TDiagMetaInput& meta, int mode, const TDiagContextOptions& options,
                              const QString& schemaId, const QString& outputFolder,
                              const QList<QByteArray>& secrets, const QDateTime& nowUtc)
{
    if (!QDir().mkpath(outputFolder))
        throw TDiagError(QStringLiteral("Složku %1 nelze vytvořit").arg(outputFolder));
    TLogPick pick = PickLogFiles(meta.LogRoot, mode, options.MaxBytes, nowUtc);
    // An invalid NowUtc means the log folder was missing, so the window is computed here to keep
    // the name and the JSON stamps valid.
    if (!pick.NowUtc.isValid()) {
        pick.NowUtc = nowUtc.toUTC();
        pick.FromUtc = pick.NowUtc.addSecs(-RangeWindowSeconds(mode));
    }

    // Each log is copied as it was picked (the logger keeps writing to the
    // current ones); size and hash describe what the package holds.
    QList<TFilePick> taken;
    QList<QByteArray> contents;
    // Each pick is copied so its size and hash can be set to the masked data without changing the
    // list it came from.
    for (TFilePick f : pick.Files) {
        QByteArray data;
        // At most the picked size is read, so a log still being written yields the same bytes the
        // budget allowed for.
        if (!ReadSnapshot(f.FullPath, f.Bytes, data))
            continue; // rotated away since it was picked
        data = MaskSecrets(data, secrets);
        f.Bytes = data.size();
        f.SHA256 = Sha256Hex(data);
        taken << f;
        contents << data;
    }

    TDiagPackage result;
    result.ZipPath = QDir(outputFolder).filePath(DiagZipName(meta, mode, pick.NowUtc));
    TDiagContextOptions masked = options;
    // The user's note is masked on its own because it is typed in freely and may contain a
    // password.
    masked.UserNote = QString::fromUtf8(MaskSecrets(options.UserNote.toUtf8(), secrets));
    // The written text is masked as well: it holds more than those values.
    result.MetaJson = QString::fromUtf8(MaskSecrets(
        BuildMetaJson(Masked(meta, secrets), mode, masked, taken, schemaId, pick.NowUtc, pick.FromUtc)
            .toUtf8(),
        secrets));

    // An older package of the same name is removed before the writer opens it.
    QFile::remove(result.ZipPath);
    TZipWriter zip(result.ZipPath);
    // meta.json is added first; the logs follow in the order they were picked, each keeping its
    // own modification time.
    zip.Add(QStringLiteral("meta.json"), result.MetaJson.toUtf8(), pick.NowUtc);
    for (qsizetype i = 0; i < taken.size(); ++i)
        zip.Add(taken.at(i).ZipPath, contents.at(i), taken.at(i).ModifiedUtc);

    auto addContext = [&](const QString& name) {
        const QString path = QDir(meta.ContextRoot).filePath(name);
        QByteArray data;
        // A context file that is missing, not a regular file or unreadable is silently left out.
        if (meta.ContextRoot.isEmpty() || !QFileInfo(path).isFile() || !ReadSnapshot(path, -1, data))
            return;
        try {
            zip.Add(QStringLiteral("context/") + name, MaskSecrets(data, secrets),
                    QFileInfo(path).lastModified().toUTC());
        } catch (const TDiagError&) {
            // A context file never fails the package.
        }
    };
    if (options.IncludeLastError)
        addContext(QStringLiteral("last_error.json"));
    if (options.IncludeConfigSanitized)
        addContext(QStringLiteral("config_sanitized.json"));
    // Close throws on failure, so Ok is set only once the archive is fully written.
    zip.Close();
    result.Ok = true;
    return result;
}

} // namespace kres::diag
