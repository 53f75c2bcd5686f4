/*
 * Checks for, downloads and installs program updates. A TBRELKUpgradeThread worker asks the server
 * for the current version. For a download it also reads the package size with a HEAD request and
 * fetches the package, keeping it only when the length matches. Done hands version, package,
 * announced size and error to the TBRELKUpgrade owner, which keeps them in its fields and relays
 * progress. UpgradeBRELK then verifies and unpacks the held package into the temp folder, rewrites
 * its update list into absolute "target;source" lines and launches the external updater. Any
 * failure while installing removes the unpacked files and logs the error.
 */
#include "update/BRELKUpgrade.h"

#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "platform/CloseRequest.h"
#include "platform/FileUtils.h"
#include "platform/Process.h"
#include "server/CommonHttp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

namespace {

// Unpack looks for this name first; the first of the two list names present in the package is the
// one used.
const QString kListV2 = QStringLiteral("update_v2.list");
const QString kList = QStringLiteral("update.list");

// An empty folder stays empty instead of becoming "/".
QString withSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString updateUrl(const TDataNastaveni& d)
{
    // The two parts are joined as they are; no separator is added between them.
    return d.Url_web + d.Url_verze;
}

void prepare(TCommonHttp& http, const TDataNastaveni& d)
{
    // Each of the three requests (version, size, package) gets the same proxy settings.
    http.SetOptions(d.ProxyName, d.ProxyUser, d.ProxyPass, d.ProxyUse, d.ProxyPort);
}

// The settings and the data stay the user's whatever a package says.
bool protectedName(const QString& path)
{
    // Only the file name is compared, ignoring case. A target such as "sub/kresvolin.INI" is
    // refused as well.
    const QString name = QFileInfo(path).fileName();
    for (const char* p : {"Kresvolin.ini", "Kresvolin.sdb", "Kresvolin.sdb-wal", "Kresvolin.sdb-shm"})
        if (name.compare(QLatin1String(p), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Maps the first word of a list line to a base folder, with "usr" and "cfg" sharing one. Any other
// word, or no space at all, gives an empty folder. RewriteUpdateList reads that as a line already
// in "target;source" form.
QString kindFolder(const QString& kind, const TUpdateFolders& folders)
{
    if (kind == QLatin1String("apl"))
        return folders.apl;
    if (kind == QLatin1String("usr") || kind == QLatin1String("cfg"))
        return folders.usr;
    if (kind == QLatin1String("loc"))
        return folders.loc;
    if (kind == QLatin1String("dat"))
        return folders.dat;
    return {};
}

// One package entry as gathered by Unpack. Names ending in '/' are folders, and only files get a
// size and crc.
struct TEntry
{
    zip_uint64_t index = 0;
    QString name;
    QString path;    // inside the unpack folder
    qint64 size = 0; // as the package declares it
    zip_uint32_t crc = 0;
    bool folder = false;
    bool executable = false;
};

// Reads an entry in pieces handed to `take`, stopping once more than `limit`
// bytes came or `take` refused: the bytes read, -1 when it cannot be read.
qint64 readEntry(zip_t* z, const TEntry& e, qint64 limit,
                 const std::function<bool(const char*, qint64)>& take)
{
    // The chunk is 64 KiB and the limit is checked after each chunk is added, so the total can
    // pass the limit by up to one chunk. For example, with limit 100 KiB, reading stops after the
    // second chunk and returns 128 KiB. Callers detect an overrun by comparing with the limit.
    zip_file_t* f = zip_fopen_index(z, e.index, 0);
    if (!f)
        return -1;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f, chunk.data(), zip_uint64_t(chunk.size()));
        // A read error returns -1, discarding the count of bytes already handed to take.
        if (n < 0)
            total = -1;
        if (n <= 0)
            break;
        total += n;
        // When take refuses a chunk, reading stops too, and that chunk is still counted in the
        // total.
        if (total > limit || !take(chunk.constData(), n))
            break;
    }
    zip_fclose(f);
    return total;
}

} // namespace

// Turns each non-blank line into "target;source" with full paths, and fails the whole list at the
// first bad line. out is written only on success. The two forms put the paths in opposite order.
// For example, "apl new\x.so;x.so" names source new/x.so in the temp folder and target x.so in the
// program folder, and is written back target first.
bool RewriteUpdateList(const QStringList& lines, const TUpdateFolders& folders, const QSet<QString>& packaged,
                       QStringList& out, QString& error)
{
    using kres::platform::FileInFolder;
    using kres::platform::TNameForm;
    QStringList result;
    QSet<QString> sources;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString folder = kindFolder(space < 0 ? QString() : line.left(space), folders);
        QString targetPath, sourcePath;
        if (folder.isEmpty()) {
            // Written for the updater already: "target;source".
            const QStringList fields = line.split(QLatin1Char(';'));
            // Any field count other than two leaves both paths empty, which the check below
            // refuses.
            if (fields.size() == 2) {
                targetPath = FileInFolder(folders.apl, fields[0], TNameForm::FullPath);
                sourcePath = FileInFolder(folders.temp, fields[1], TNameForm::FullPath);
            }
        } else {
            const QString rest = line.mid(space + 1);
            // Without a semicolon the whole rest is the source and the target is empty.
            const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
            // Packages are made on Windows: a backslash separates folders there.
            const QString source =
                QString(rest.left(semicolon < 0 ? rest.size() : semicolon)).replace(u'\\', u'/');
            const QString target =
                semicolon < 0 ? QString() : QString(rest.mid(semicolon + 1)).replace(u'\\', u'/');
            targetPath = FileInFolder(folder, target, TNameForm::SubFolders);
            sourcePath = FileInFolder(folders.temp, source, TNameForm::SubFolders);
        }
        // A semicolon in a path would split the line differently for the updater.
        if (targetPath.isEmpty() || sourcePath.isEmpty() || targetPath.contains(QLatin1Char(';')) ||
            sourcePath.contains(QLatin1Char(';'))) {
            error = QStringLiteral("Aktualizační seznam obsahuje neplatnou cestu: %1").arg(line);
            return false;
        }
        // The updater replaces files of the program only.
        if (FileInFolder(folders.apl, targetPath, TNameForm::FullPath).isEmpty()) {
            error = QStringLiteral("Aktualizační seznam obsahuje cestu mimo složku programu: %1").arg(line);
            return false;
        }
        if (protectedName(targetPath)) {
            error =
                QStringLiteral("Aktualizace nesmí přepsat soubor %1.").arg(QFileInfo(targetPath).fileName());
            return false;
        }
        // An existing folder at the target is refused; a target that does not exist yet is fine.
        if (QFileInfo(targetPath).isDir()) {
            error = QStringLiteral("Aktualizace nesmí nahradit složku %1.").arg(targetPath);
            return false;
        }
        // The updater moves each source once; one it cannot find stops it halfway.
        if (!packaged.contains(sourcePath)) {
            error = QStringLiteral("Aktualizace neobsahuje soubor uvedený v seznamu: %1").arg(line);
            return false;
        }
        if (sources.contains(sourcePath)) {
            error = QStringLiteral("Aktualizační seznam uvádí jeden soubor vícekrát: %1").arg(line);
            return false;
        }
        sources.insert(sourcePath);
        result << targetPath + QLatin1Char(';') + sourcePath;
    }
    // A list made only of blank lines is refused as empty.
    if (result.isEmpty()) {
        error = QStringLiteral("Aktualizační seznam je prázdný.");
        return false;
    }
    out = result;
    return true;
}

// ------------------------------------------------------------------ worker

TBRELKUpgradeThread::TBRELKUpgradeThread(const TDataNastaveni& data, TBRELKUpgradeThreadTask task,
                                         QObject* parent)
    : TWorkerThread(parent), fData(data), fTask(task)
{
}

bool TBRELKUpgradeThread::VersionRequest(QString& version, QString& error)
{
    // Form field type 4 asks for the version only.
    TCommonHttp http;
    prepare(http, fData);
    // The hook lives until return, so it covers the whole request.
    const TStopHook hook = AbortOnStop(http);
    http.CreateMime();
    http.SetMime(QStringLiteral("type"), QStringLiteral("4"));
    http.SetMime(QStringLiteral("version"), QString());
    QByteArray answer;
    if (!http.DownloadPage(updateUrl(fData), answer)) {
        error = http.LastErrorMsg();
        return false;
    }
    const QString text = QString::fromUtf8(answer).trimmed();
    if (!text.startsWith(QLatin1String("Version"))) {
        error = QStringLiteral("Server nesdělil verzi programu.");
        return false;
    }
    // The eighth character separates the word from the version.
    version = text.mid(8).trimmed();
    if (version.isEmpty()) {
        error = QStringLiteral("Server nesdělil verzi programu.");
        return false;
    }
    return true;
}

void TBRELKUpgradeThread::Execute()
{
    QString version, error;
    QByteArray package;
    qint64 announced = -1;
    // The guard emits Done once on every exit path, with whatever has been gathered. The package
    // is set only at the very end, so every failure delivers an empty package. Only download runs
    // log their failure here.
    auto done = qScopeGuard([&] {
        if (fTask == uttDownloadUpgrade && !error.isEmpty())
            GetLog().Error(QString::fromLatin1(kres::logtags::BRELK),
                           QStringLiteral("Aktualizaci se nepodařilo stáhnout: ") + error);
        Q_EMIT Done(version, package, announced, error);
    });
    // A test run ends here, with the version known and announced still -1.
    if (!VersionRequest(version, error) || fTask == uttTestUpgrades)
        return;

    {
        TCommonHttp head;
        prepare(head, fData);
        const TStopHook hook = AbortOnStop(head);
        QByteArray ignored;
        // Only the Content-Length header of this HEAD request is used; the body is ignored.
        if (!head.DownloadPage(updateUrl(fData) + QStringLiteral("?size&ver=") + version, ignored, hmHEAD)) {
            error = head.LastErrorMsg();
            return;
        }
        bool ok = false;
        announced = head.ResponseHeader("content-length").trimmed().toLongLong(&ok);
        // A missing, unparsable or zero length stops the download. Resetting announced to -1 keeps
        // the owner from naming a package.
        if (!ok || announced <= 0) {
            error = QStringLiteral("Server neuvedl velikost aktualizace.");
            announced = -1;
            return;
        }
        Q_EMIT ProgressMax(announced);
    }

    TCommonHttp http;
    prepare(http, fData);
    http.SetMaxAnswerSize(TCommonHttp::kFileAnswerLimit);
    const TStopHook hook = AbortOnStop(http);
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 reported = -1;
    // Reports are sent at most about every 50 ms, except that the count equal to the announced
    // size always gets through. Repeated counts are never sent. For example, a callback 30 ms
    // after the last report is skipped unless it finishes the package.
    http.SetOnProgress([&](TCommonHttp&, qint64, qint64 done, bool&) {
        // Often enough for a smooth bar, rarely enough not to flood the window.
        if (done != reported && (sinceReport.elapsed() >= 50 || done == announced)) {
            reported = done;
            sinceReport.restart();
            Q_EMIT Progress(done);
        }
    });
    http.CreateMime();
    // Type 5 asks for the package of the version just learned.
    http.SetMime(QStringLiteral("type"), QStringLiteral("5"));
    http.SetMime(QStringLiteral("version"), version);
    QByteArray body;
    if (!http.DownloadPage(updateUrl(fData), body)) {
        error = http.LastErrorMsg();
        return;
    }
    // The final count is reported even if the throttle above dropped the last callback.
    Q_EMIT Progress(body.size());
    // The server signs nothing; a package shorter or longer than announced
    // was cut or mixed up on the way and is never installed.
    if (body.size() != announced) {
        error = QStringLiteral("Stažená aktualizace není úplná (staženo %1 z %2 bajtů).")
                    .arg(body.size())
                    .arg(announced);
        return;
    }
    package = std::move(body);
}

// ------------------------------------------------------------------ owner

TBRELKUpgrade::TBRELKUpgrade(TDatModule& dm, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), fData(dm.dataNastaveni)
{
    // Progress and its maximum are stored in fields before the fOn… signals fire, so handlers can
    // read them from the passed object.
    connect(this, &TWorkerOwner::ProgressMax, this, [this](qint64 max) {
        fOnlineProgressMax = max;
        Q_EMIT fOnNewBRELKProgressMax(this);
    });
    connect(this, &TWorkerOwner::Progress, this, [this](qint64 count) {
        fOnlineProgress = count;
        Q_EMIT fOnNewBRELKProgress(this);
    });
    // What the worker could not even report through its outcome (an exception).
    connect(this, &TWorkerOwner::ErrorReported, this, [this](const QString& text) {
        // An error already stored, by Done or by an earlier report, is kept.
        if (fLastErrorMsg.isEmpty())
            fLastErrorMsg = text;
    });
    // Fires when the thread ends, whether it succeeded or not; handlers tell the outcome apart by
    // the version, package and error fields.
    connect(this, &TWorkerOwner::ThreadFinished, this, [this] { Q_EMIT fOnNewBRELKFound(this); });
}

TBRELKUpgrade::~TBRELKUpgrade()
{
    StopAndWait();
}

QString TBRELKUpgrade::PackageName(const QString& version)
{
    // For example, "2.3.1" becomes "kresvolin_2_3_1.zip". The copy leaves the argument unchanged.
    return QStringLiteral("kresvolin_") + QString(version).replace(QLatin1Char('.'), QLatin1Char('_')) +
           QStringLiteral(".zip");
}

void TBRELKUpgrade::Clear()
{
    // fLastErrorMsg is not cleared here; each starter clears it right after.
    fOnlineBRELK.clear();
    fOnlineBRELKVersion.clear();
    fOnlineBRELKName.clear();
    fOnlineProgress = 0;
    // -1 means "size unknown", the same value the worker uses for announced.
    fOnlineProgressMax = -1;
}

TWorkerThread* TBRELKUpgrade::CreateWorker()
{
    // The worker takes the task that the starter set just before Start, so m_task has to be
    // assigned first.
    auto* worker = new TBRELKUpgradeThread(fData, m_task);
    connect(
        worker, &TBRELKUpgradeThread::Done, this,
        [this](const QString& version, const QByteArray& package, qint64 announced, const QString& error) {
            fOnlineBRELKVersion = version;
            fOnlineBRELK = package;
            fLastErrorMsg = error;
            // Only a download run that got past the size request names the package; a test run
            // leaves the name empty.
            if (announced > 0)
                fOnlineBRELKName = PackageName(version);
        });
    return worker;
}

bool TBRELKUpgrade::TestUpgrades()
{
    Clear();
    m_task = uttTestUpgrades;
    fLastErrorMsg.clear();
    Start();
    // Blocks until the worker ends.
    Wait();
    // Deliver the queued reports now: the caller reads the outcome at once.
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::sendPostedEvents();
    // This is true whenever the server named any version; no comparison with the running version
    // happens here.
    return !fOnlineBRELKVersion.isEmpty();
}

void TBRELKUpgrade::TestUpgradesInBackground()
{
    Clear();
    m_task = uttTestUpgrades;
    fLastErrorMsg.clear();
    Start();
}

void TBRELKUpgrade::DownloadUpgrade()
{
    Clear();
    m_task = uttDownloadUpgrade;
    fLastErrorMsg.clear();
    Start();
}

void TBRELKUpgrade::DeleteOldBackups()
{
    // Removes backups named "*_" plus the executable name that were last modified more than
    // kBackupDays days ago. This happens on every call, even when there is no package.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-qint64(kBackupDays) * 24 * 3600);
    for (const QString& file :
         kres::platform::ListFiles(m_dm.BackupDir(), QStringLiteral("*_") + m_dm.ExeName()))
        if (QFileInfo(file).lastModified() < limit)
            QFile::remove(file);
}

bool TBRELKUpgrade::UpgradeBRELK()
{
    DeleteOldBackups();
    // Returns before the guard is armed, so an absent package logs nothing and leaves
    // fLastErrorMsg as it was.
    if (fOnlineBRELK.isEmpty())
        return false;
    QString listName;
    m_unpacked.clear();
    // A package that cannot be installed leaves nothing behind to be taken for
    // one, and the program keeps running.
    auto cleanUp = qScopeGuard([this] {
        RemoveUnpacked();
        GetLog().Error(QString::fromLatin1(kres::logtags::BRELK),
                       QStringLiteral("Aktualizace nebyla nainstalována: ") + fLastErrorMsg);
    });
    if (!Unpack(listName))
        return false;

    QFile list(m_dm.TempDir() + listName);
    if (!list.open(QIODevice::ReadOnly)) {
        fLastErrorMsg = list.errorString();
        return false;
    }
    // The list is in the system's 8-bit code page, as the updater reads it.
    QString text = QString::fromLocal8Bit(list.readAll());
    list.close();
    // Line endings are normalised and one trailing newline is dropped, so the split gives no empty
    // last line; blank lines are skipped anyway.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    TUpdateFolders folders{withSlash(m_dm.AppDir()), withSlash(m_dm.UserDir()), withSlash(m_dm.LocalDir()),
                           withSlash(m_dm.ProgDataDir()), withSlash(m_dm.TempDir())};
    QStringList rewritten;
    // Sources must be files this package has just unpacked.
    if (!RewriteUpdateList(text.split(QLatin1Char('\n')), folders,
                           QSet<QString>(m_unpacked.begin(), m_unpacked.end()), rewritten, fLastErrorMsg))
        return false;
    // The rewritten list replaces the same file, in the same 8-bit encoding, with CRLF endings and
    // a final CRLF.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        list.write((rewritten.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit()) < 0) {
        fLastErrorMsg = list.errorString();
        return false;
    }
    list.close();
    if (!StartUpdater(listName))
        return false;
    cleanUp.dismiss();
    return true;
}

// Removes the files only; folders that Unpack created stay.
void TBRELKUpgrade::RemoveUnpacked()
{
    for (const QString& path : std::as_const(m_unpacked))
        QFile::remove(path);
    m_unpacked.clear();
}

// Unpacks the package held in memory. Its list name is set in listName, and every written path is
// recorded in m_unpacked for cleanup and for RewriteUpdateList.
bool TBRELKUpgrade::Unpack(QString& listName)
{
    const QString temp = withSlash(m_dm.TempDir());
    QDir().mkpath(temp);
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source =
        zip_source_buffer_create(fOnlineBRELK.constData(), zip_uint64_t(fOnlineBRELK.size()), 0, &zerr);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr;
    if (!z) {
        fLastErrorMsg = QStringLiteral("Aktualizaci nelze rozbalit: %1")
                            .arg(QString::fromUtf8(zip_error_strerror(&zerr)));
        // A source that failed to open as an archive still belongs to the caller and is freed
        // here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);
    // Closes the archive without writing anything back, on every return path.
    const auto closeZip = qScopeGuard([z] { zip_discard(z); });

    // Every entry is checked before the first one is written: a package that
    // fails anywhere leaves nothing behind to install. Entries are read in
    // pieces, once to check and once to write, so memory holds no more than one
    // piece and the disk no more than the package may unpack to.
    const qint64 limit = qint64(fOnlineBRELK.size()) * kMaxExpansion;
    const QString tooLarge = QStringLiteral("Aktualizace by po rozbalení zabrala víc než %1.")
                                 .arg(kres::platform::FormatFileSize(limit));
    QList<TEntry> entries;
    qint64 declared = 0;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        TEntry e;
        e.index = zip_uint64_t(i);
        const char* raw = zip_get_name(z, e.index, ZIP_FL_ENC_GUESS);
        // Backslashes become slashes before the containment check. A name that FileInFolder cannot
        // place inside the temp folder refuses the whole package.
        e.name = QString::fromUtf8(raw ? raw : "").replace(u'\\', u'/');
        e.folder = e.name.endsWith(QLatin1Char('/'));
        e.path = kres::platform::FileInFolder(temp, e.name, kres::platform::TNameForm::SubFolders);
        if (e.path.isEmpty()) {
            fLastErrorMsg = QStringLiteral("Aktualizace obsahuje soubor mimo svou složku: %1").arg(e.name);
            return false;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For Unix-made entries, the upper 16 bits hold the file mode. Symbolic links are refused,
        // and any execute bit marks the file executable. Entries from other systems stay
        // non-executable.
        if (zip_file_get_external_attributes(z, e.index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attributes >> 16);
            if (S_ISLNK(mode)) {
                fLastErrorMsg = QStringLiteral("Aktualizace obsahuje symbolický odkaz: %1").arg(e.name);
                return false;
            }
            e.executable = (mode & 0111) != 0;
        }
        // Folders carry no size or CRC to check.
        if (e.folder) {
            entries << e;
            continue;
        }
        zip_stat_t st;
        if (zip_stat_index(z, e.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            !(st.valid & ZIP_STAT_CRC)) {
            fLastErrorMsg = QStringLiteral("Aktualizaci nelze rozbalit: %1").arg(e.name);
            return false;
        }
        // Comparing against the remaining budget avoids overflowing declared + size. For example,
        // with limit 20 MB and 18 MB declared, a 3 MB entry is refused.
        if (st.size > zip_uint64_t(limit - declared)) {
            fLastErrorMsg = tooLarge;
            return false;
        }
        e.size = qint64(st.size);
        e.crc = st.crc;
        declared += e.size;
        entries << e;
    }
    // The declared sizes may lie: the bytes that really come count as well.
    qint64 left = limit;
    // Second pass: each file is decompressed to check its CRC and real length. Its actual bytes
    // are charged against the remaining budget.
    for (const TEntry& e : std::as_const(entries)) {
        if (e.folder)
            continue;
        uLong crc = crc32(0L, Z_NULL, 0);
        const qint64 got = readEntry(z, e, left, [&crc](const char* data, qint64 n) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
            return true;
        });
        // A read error returns -1, which is not over the limit and fails the size comparison below
        // instead.
        if (got > left) {
            fLastErrorMsg = tooLarge;
            return false;
        }
        if (got != e.size || crc != e.crc) {
            fLastErrorMsg =
                QStringLiteral("Aktualizace je poškozená (kontrolní součet souboru %1 nesouhlasí).")
                    .arg(e.name);
            return false;
        }
        left -= got;
    }
    // Third pass: files are written only after every entry has passed both checks.
    for (const TEntry& e : std::as_const(entries)) {
        if (e.folder) {
            QDir().mkpath(e.path);
            continue;
        }
        QDir().mkpath(QFileInfo(e.path).absolutePath());
        QFile out(e.path);
        // The path is recorded before opening, so even a partly written file is removed by the
        // caller's cleanup.
        m_unpacked << e.path;
        bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Reading stops as soon as a write fails, because take returns false.
        const qint64 got = !written ? -1 : readEntry(z, e, e.size, [&](const char* data, qint64 n) {
            written = out.write(data, n) == n;
            return written;
        });
        if (!written || got != e.size || !out.flush()) {
            fLastErrorMsg = QStringLiteral("%1: %2").arg(e.path, out.errorString());
            return false;
        }
        out.close();
        const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // Owner gets read and write, group and others get read, and execute bits for all three are
        // added when the entry had any.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther |
                           (e.executable ? exec : QFile::Permissions()));
    }
    // The list comes from this package, never from an earlier one left behind.
    for (const QString& name : {kListV2, kList}) {
        // The list must be among the files just written; a list left over in the temp folder from
        // an earlier run does not count.
        if (m_unpacked.contains(
                kres::platform::FileInFolder(temp, name, kres::platform::TNameForm::SubFolders))) {
            listName = name;
            return true;
        }
    }
    fLastErrorMsg = QStringLiteral("Aktualizace neobsahuje seznam souborů.");
    return false;
}

// Starts "update" from the updater folder with one argument: the list, program, backup and logs
// paths joined by semicolons.
bool TBRELKUpgrade::StartUpdater(const QString& listName)
{
    kres::platform::TLaunch launch;
    launch.program = m_dm.Updater() + QStringLiteral("update");
    launch.arguments << m_dm.TempDir() + listName + QLatin1Char(';') + m_dm.AppDir() + QLatin1Char(';') +
                            m_dm.BackupDir() + QLatin1Char(';') + m_dm.LogsDir();
    launch.workingDir = m_dm.AppDir();
    launch.elevateUnlessWritable = m_dm.AppDir();
    const QString failed =
        QStringLiteral("Nelze spustit aktualizaci s admin právy. Kontaktujte IT a použijte instalačku.");
    qint64 pid = 0;
    QString error;
    if (!QFileInfo(launch.program).isExecutable() || !kres::platform::StartDetached(launch, &pid, &error)) {
        fLastErrorMsg = failed;
        return false;
    }
    // Without elevation, a successful start is enough.
    if (!kres::platform::PlanLaunch(launch).elevated)
        return true;
    // The elevation tool becomes the updater once the user agreed; when it
    // ends before that, the user declined.
    const QString updater = QFileInfo(launch.program).absoluteFilePath();
    // Polls about every 50 ms while the launched process lives. Once its /proc exe link points at
    // the updater, the user has agreed. If the process ends first, the run counts as declined.
    while (kres::platform::ProcessRunning(pid)) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == updater)
            return true;
        // Keeps the user interface responsive while waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    fLastErrorMsg = QStringLiteral("Aktualizace byla zrušena (UAC).");
    return false;
}
