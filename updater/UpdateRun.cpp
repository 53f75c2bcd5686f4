/*
 * Replaces the main program's files from a downloaded list of "target;source" lines. Run reads the
 * list, resolves and checks every line before any file is touched, then handles each line. A line
 * for the updater's own file is moved aside under another name. Every other line closes the
 * running main program once, backs up the target and moves the source in. Errors are thrown as
 * TFatal and caught in Run, which returns 1. After a moved file, Finish deletes the backups and
 * the list, starts the helper when the updater was parked, and restarts the main program.
 */
#include "updater/UpdateRun.h"

#include "core/Logging.h"
#include "platform/CloseRequest.h"
#include "platform/FileUtils.h"
#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Log category for every message of the run.
const QString kTag = QStringLiteral("update");
constexpr int kPollMs = 200;
// Close requests go out on every tenth poll.
constexpr int kRequestEveryMs = 2000;

// An empty folder stays empty; "/opt/k" becomes "/opt/k/".
QString withSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool isFile(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

QString systemError(int error)
{
    // Appends the error number and the C library's text for it, as " (err=N text)".
    return QStringLiteral(" (err=%1 %2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
}

// Moves `source` over `target`; between file systems by copying.
bool moveFile(const QString& source, const QString& target, int& error)
{
    // A link put in place of a checked file would be copied as what it points to.
    if (QFileInfo(source).isSymLink()) {
        // Refused with ELOOP, which systemError then reports.
        error = ELOOP;
        return false;
    }
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // On one file system rename replaces the target in one step.
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    error = errno;
    // Only a move across file systems falls through to copying; any other error returns with its
    // errno.
    if (error != EXDEV)
        return false;
    // The copy goes in under another name first, so the target is never half written.
    const QString part = target + QStringLiteral(".part");
    // Removes a leftover from an earlier interrupted copy.
    QFile::remove(part);
    if (!QFile::copy(source, part) || ::rename(QFile::encodeName(part).constData(), to.constData()) != 0) {
        // errno may be 0 after a failed QFile::copy; EIO keeps the reported code nonzero.
        error = errno ? errno : EIO;
        QFile::remove(part);
        return false;
    }
    QFile::remove(source);
    return true;
}

// Files the update must never replace: the machine's settings and the user's data.
bool protectedTarget(const QString& target)
{
    // Compared by file name alone and case-insensitively, so "sub/KRESVOLIN.INI" is refused too.
    const QString name = QFileInfo(target).fileName();
    for (const char* p : {"Kresvolin.ini", "Kresvolin.sdb", "Kresvolin.sdb-wal", "Kresvolin.sdb-shm"})
        if (name.compare(QLatin1String(p), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TUpdateArgs ParseUpdateArgument(const QString& argument, const QString& workingDir)
{
    const QStringList f = argument.split(QLatin1Char(';'));
    TUpdateArgs a;
    a.listPath = f.value(0);
    a.appDir = withSlash(f.value(1));
    // Two fields keep backups in the program folder: "list;/opt/k" gives appDir and backupDir
    // "/opt/k/", logsDir "/opt/k/logs".
    if (f.size() == 2) {
        a.backupDir = a.appDir;
        a.logsDir = a.appDir + QStringLiteral("logs");
        return a;
    }
    // An empty third field means the "zalohy/" subfolder; an empty fourth puts logs under the
    // working directory, not the program folder.
    a.backupDir = f.value(2).isEmpty() ? a.appDir + QStringLiteral("zalohy/") : withSlash(f.value(2));
    a.logsDir = f.value(3).isEmpty() ? QDir(workingDir).filePath(QStringLiteral("logs")) : f.value(3);
    return a;
}

TUpdateRun::TUpdateRun(TUpdateArgs args, TEnv env) : m_args(std::move(args)), m_env(std::move(env)) {}

void TUpdateRun::Status(const QString& text)
{
    // Every status is logged; the window callback is optional.
    GetLog().Info(kTag, text);
    if (m_env.status)
        m_env.status(text);
}

void TUpdateRun::Fatal(const QString& message)
{
    // Never returns, so callers follow it without an else.
    throw TFatal{message};
}

int TUpdateRun::Run()
{
    try {
        if (!isFile(m_args.listPath))
            Fatal(QStringLiteral("Chyba: neexistuje aktualizační seznam. ") + m_args.listPath);
        QList<TLine> lines = ReadList();
        CheckList(lines);
        for (const TLine& line : lines) {
            // The updater cannot overwrite its own running file, so that line is parked instead of
            // replaced.
            if (QFileInfo(line.target).fileName().compare(UpdaterName(), Qt::CaseInsensitive) == 0) {
                ParkUpdater(line);
                continue;
            }
            ReplaceFile(line);
        }
        // Only after a moved file: a list naming only the updater moves it aside and restarts
        // nothing.
        if (m_moved)
            Finish();
        return 0;
    } catch (const TFatal& f) {
        m_fatal = f.message;
        if (m_env.status)
            m_env.status(f.message);
        GetLog().Error(kTag, f.message);
        // Holds the fatal message on screen for kFatalPauseMs before returning 1.
        if (m_env.wait)
            m_env.wait(kFatalPauseMs);
        return 1;
    }
}

QList<TUpdateRun::TLine> TUpdateRun::ReadList()
{
    QFile file(m_args.listPath);
    if (!file.open(QIODevice::ReadOnly))
        Fatal(QStringLiteral("Chyba: neexistuje aktualizační seznam. ") + m_args.listPath);
    // The list is in the system's 8-bit code page; a final line end ends the
    // last line, it does not start an empty one.
    QString text = QString::fromLocal8Bit(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // "a;b\n" gives one line, but "a;b\n\n" ends in an empty line and an empty file gives none;
    // both are fatal.
    const QStringList raw = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    if (raw.isEmpty() || raw.last().isEmpty())
        Fatal(QStringLiteral("Chyba: aktualizační soubor je prázdný."));
    QList<TLine> lines;
    for (const QString& l : raw) {
        const QStringList f = l.split(QLatin1Char(';'));
        // A line without ';' gets an empty source, which CheckList rejects.
        lines.append({f.value(0), f.value(1)});
    }
    return lines;
}

void TUpdateRun::CheckList(QList<TLine>& lines)
{
    using kres::platform::FileInFolder;
    using kres::platform::TNameForm;
    // Before anything is touched: every target lies in the program folder and
    // every source is a downloaded file (beside the list, or a backup), present
    // and named once; otherwise nothing is replaced.
    const QString downloads = QFileInfo(m_args.listPath).absolutePath();
    QSet<QString> sources;
    for (TLine& l : lines) {
        if (l.target.isEmpty() || l.source.isEmpty())
            Fatal(QStringLiteral("Syntax: ") + QFileInfo(l.target).fileName() +
                  QStringLiteral(" Stary soubor Novy soubor\r\nProsím, nespouštět tento soubor na přímo."));
        // Checked on the name as written, before it is resolved.
        if (protectedTarget(l.target))
            Fatal(QStringLiteral("Chyba: aktualizace nesmí přepsat soubor ") + quoted(l.target));
        // An empty result from FileInFolder counts as an invalid path below.
        const QString target = FileInFolder(m_args.appDir, l.target, TNameForm::FullPath);
        QString source = FileInFolder(downloads, l.source, TNameForm::FullPath);
        // Falls back to the backup folder when the name is not found among the downloads.
        if (source.isEmpty())
            source = FileInFolder(m_args.backupDir, l.source, TNameForm::FullPath);
        if (target.isEmpty() || source.isEmpty() || QFileInfo(target).isDir())
            Fatal(QStringLiteral("Chyba: neplatná cesta v aktualizačním seznamu: ") + quoted(l.target) +
                  QStringLiteral(" ") + quoted(l.source));
        if (!isFile(source))
            Fatal(QStringLiteral("Chyba: Buď cílový ") + quoted(l.target) +
                  QStringLiteral(" nebo stažený soubor ") + quoted(l.source) +
                  QStringLiteral(" neexistuje."));
        // Compared as resolved full paths, so two spellings of the same file count as a duplicate.
        if (sources.contains(source))
            Fatal(QStringLiteral("Chyba: stažený soubor ") + quoted(l.source) +
                  QStringLiteral(" je v seznamu vícekrát."));
        sources.insert(source);
        // Each line is rewritten in place, so every later step uses the resolved paths.
        l = {target, source};
    }
}

void TUpdateRun::ParkUpdater(const TLine& line)
{
    Status(QStringLiteral("Příprava aktualizace updateru (update.exe)"));
    const QString parked = m_args.appDir + ParkedUpdaterName();
    // Removes a copy parked by an earlier run first.
    QFile::remove(parked);
    int error = 0;
    if (!moveFile(line.source, parked, error))
        Fatal(QStringLiteral("Chyba při přesunutí ") + quoted(line.source) + QStringLiteral(" do ") +
              quoted(parked) + systemError(error));
    // Makes Finish start the helper.
    m_parked = true;
}

void TUpdateRun::ReplaceFile(const TLine& line)
{
    // Checked again right before the move, since earlier lines have already been processed.
    if (line.target.isEmpty() || line.source.isEmpty())
        Fatal(QStringLiteral("Syntax: ") + QFileInfo(line.target).fileName() +
              QStringLiteral(" Stary soubor Novy soubor\r\nProsím, nespouštět tento soubor na přímo."));
    if (!isFile(line.source))
        Fatal(QStringLiteral("Chyba: Buď cílový ") + quoted(line.target) +
              QStringLiteral(" nebo stažený soubor ") + quoted(line.source) + QStringLiteral(" neexistuje."));
    // The main program is closed once, at the first real replacement; parking alone never closes
    // it.
    if (!m_closed) {
        Status(QStringLiteral("Zavíraní aplikace Kresvolin"));
        CloseMainProgram();
        m_closed = true;
    }

    Status(QStringLiteral("Vytváří se záloha starého souboru"));
    QDir().mkpath(m_args.backupDir);
    // The backup name depends only on the file name: "/opt/k/lib/a.so" becomes backupDir +
    // "a.so.backup".
    const QString backup = m_args.backupDir + QFileInfo(line.target).fileName() + QStringLiteral(".backup");
    QFile::remove(backup);
    // A file new to the program has nothing to back up.
    if (isFile(line.target)) {
        int error = 0;
        if (!moveFile(line.target, backup, error))
            Fatal(QStringLiteral("Nepodařilo se vytvořit zálohu souboru ") + quoted(backup) +
                  QStringLiteral(" z ") + quoted(line.target));
        // Kept for Finish, which deletes these only after every line succeeded; after a failure
        // they remain.
        m_backups << backup;
        Status(QStringLiteral("Hotovo."));
    }

    const QString folder = QFileInfo(line.target).absolutePath();
    // Creates folders that the new version adds.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        Fatal(QStringLiteral("Chyba, nepodařilo se vytvořit adresář ") + quoted(folder));
    if (!isFile(line.source))
        Fatal(QStringLiteral("Zdroj nenalezen: [") + line.source + QStringLiteral("]"));

    Status(QStringLiteral("Přesunutí stáhnutého souboru do požadovaného adresáře"));
    int error = 0;
    if (!moveFile(line.source, line.target, error))
        Fatal(QStringLiteral("Chyba při přesunutí ") + quoted(line.source) + QStringLiteral(" do ") +
              quoted(line.target) + systemError(error));
    m_moved = true;
}

void TUpdateRun::CloseMainProgram()
{
    // Every running instance of this folder's main program is closed in turn.
    const QString program = m_args.appDir + MainProgramName();
    for (const qint64 pid : kres::platform::FindProcessesByExecutable(program)) {
        kres::platform::TCloseRequester requester;
        // The connection may fail while an instance is still starting; it is retried with each
        // request.
        bool connected = requester.Connect(m_args.appDir, pid);
        QString title = connected && !requester.Title().isEmpty() ? requester.Title() : MainProgramName();
        const QString base = QStringLiteral("Ukončení ") + quoted(title);
        Status(base);
        QElapsedTimer clock;
        clock.start();
        qint64 nextRequest = 0;
        qint64 shownSeconds = -1;
        while (kres::platform::ProcessRunning(pid)) {
            const qint64 elapsed = clock.elapsed();
            if (elapsed >= kCloseLimitMs)
                Fatal(QStringLiteral("Chyba: Nejde ukončit aplikace ") + title);
            // nextRequest starts at 0, so requests go out at 0, 2000, 4000 ms and so on.
            if (elapsed >= nextRequest) {
                // An instance that was still starting may listen by now.
                if (!connected && (connected = requester.Connect(m_args.appDir, pid)) &&
                    !requester.Title().isEmpty())
                    title = requester.Title();
                if (connected)
                    requester.SendClose();
                nextRequest += kRequestEveryMs;
            }
            // Seconds left before giving up; e.g. 1200 ms before kCloseLimitMs shows (1200 − 200)
            // / 1000 = 1.
            const qint64 seconds = (kCloseLimitMs - kPollMs - elapsed) / 1000;
            const QString waiting =
                base + QStringLiteral(", čekání: ") + QString::number(seconds) + QStringLiteral(" sekund.");
            // The window shows every step; the log once a second.
            if (seconds != shownSeconds)
                GetLog().Info(kTag, waiting);
            shownSeconds = seconds;
            if (m_env.status)
                m_env.status(waiting);
            if (m_env.wait)
                m_env.wait(kPollMs);
        }
    }
}

void TUpdateRun::Finish()
{
    // Only the backups this run made; every source has been moved already.
    for (const QString& backup : std::as_const(m_backups))
        QFile::remove(backup);
    // Removes an "update.list" beside the given list as well as the list itself.
    QFile::remove(QFileInfo(m_args.listPath).dir().filePath(QStringLiteral("update.list")));
    QFile::remove(m_args.listPath);
    if (!m_closed)
        return;
    if (m_parked) {
        const QString helper = withSlash(m_env.ownDir) + HelperName();
        if (!isFile(helper))
            Fatal(QStringLiteral("Chyba: trellop.exe nenalezen v ") + helper);
        Status(QStringLiteral("Dokončení aktualizace updateru (trellop.exe)"));
        // The helper receives the live updater's path, the parked copy's path and this process's
        // id.
        Start(helper,
              {m_args.appDir + UpdaterName(), m_args.appDir + ParkedUpdaterName(),
               QString::number(m_env.ownPid)},
              m_env.ownDir);
    }
    Status(QStringLiteral("Hotovo. Restartuje se aplikace Kresvolin"));
    // Restarts the main program from its own folder.
    Start(m_args.appDir + MainProgramName(), {}, m_args.appDir);
}

void TUpdateRun::Start(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    kres::platform::TLaunch launch;
    launch.program = program;
    launch.arguments = arguments;
    launch.workingDir = workingDir;
    // Started as the invoking user rather than as whoever runs the updater.
    launch.asInvokingUser = true;
    QString error;
    // A failed start is only logged; Run still returns 0.
    if (!kres::platform::StartDetached(launch, nullptr, &error))
        GetLog().Error(kTag, QStringLiteral("Nelze spustit ") + program + QStringLiteral(": ") + error);
}
