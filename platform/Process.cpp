/*
 * Plans and starts helper programs, possibly wrapped in setpriv or an elevation tool, and polls
 * for a process to end. StartDetached asks PlanLaunch for the command line. PlanLaunch relies on
 * canWriteOrCreate, which climbs to the nearest existing folder and probes it with
 * IsFolderWritable. WaitForProcessEnd asks processGone every 20 ms until the process is gone or
 * the deadline passes.
 */
#include "platform/Process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace kres::platform {

bool IsFolderWritable(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // A real probe: permission bits alone ignore read-only mounts and ACLs.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".kres_write_probe_XXXXXX")));
    // The probe file is removed again when `probe` is destroyed, so nothing stays behind in `dir`.
    return probe.open();
}

namespace {

// A folder that does not exist yet is fine when its nearest existing
// ancestor can be written (the program creates it).
bool canWriteOrCreate(const QString& dir)
{
    QFileInfo fi(QDir::cleanPath(QDir(dir).absolutePath()));
    // Climbs one parent at a time; the root is its own parent, so a path with no existing ancestor
    // gives false. Example: for /opt/kres/new with only /opt present, /opt is probed.
    while (!fi.exists()) {
        const QString parent = fi.absolutePath();
        if (parent == fi.absoluteFilePath())
            return false;
        fi = QFileInfo(parent);
    }
    return IsFolderWritable(fi.absoluteFilePath());
}

} // namespace

TCommand PlanLaunch(const TLaunch& launch, const QString& elevator)
{
    TCommand cmd{launch.program, launch.arguments, false};
    const QByteArray invoker = qgetenv("PKEXEC_UID");
    bool numeric = false;
    const uint uid = invoker.toUInt(&numeric);
    // Only an effective root with a numeric, non-zero PKEXEC_UID is demoted. PKEXEC_UID=1000 gives
    // setpriv --reuid=1000 --regid=<that user's group> --init-groups -- program arguments. When
    // the uid has no user entry the command stays unchanged, and this branch never elevates.
    if (launch.asInvokingUser && ::geteuid() == 0 && numeric && uid != 0) {
        if (const passwd* pw = ::getpwuid(uid)) {
            cmd.program = QStringLiteral("setpriv");
            cmd.arguments = QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                        QStringLiteral("--regid=%1").arg(pw->pw_gid),
                                        QStringLiteral("--init-groups"), QStringLiteral("--")} +
                            QStringList{launch.program} + launch.arguments;
        }
        return cmd;
    }
    if (launch.elevateUnlessWritable.isEmpty() || canWriteOrCreate(launch.elevateUnlessWritable))
        return cmd;
    // The elevation tool wants an absolute program path and passes the
    // arguments on untouched.
    QString program = launch.program;
    if (!QDir::isAbsolutePath(program)) {
        // A relative path with a slash is resolved against the current folder, and a bare name is
        // looked up in PATH. When nothing is found the name is passed on as given.
        const QString found = program.contains(QLatin1Char('/')) ? QFileInfo(program).absoluteFilePath()
                                                                 : QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            program = found;
    }
    cmd.program = elevator;
    cmd.arguments = QStringList{program} + launch.arguments;
    cmd.elevated = true;
    return cmd;
}

bool StartDetached(const TLaunch& launch, qint64* pid, QString* error)
{
    const TCommand cmd = PlanLaunch(launch);
    QProcess process;
    process.setProgram(cmd.program);
    process.setArguments(cmd.arguments);
    if (!launch.workingDir.isEmpty())
        process.setWorkingDirectory(launch.workingDir);
    qint64 started = 0;
    // The pid reported is that of the process started for cmd.program.
    if (!process.startDetached(&started)) {
        if (error)
            *error = process.errorString();
        return false;
    }
    if (pid)
        *pid = started;
    return true;
}

namespace {

bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    // A finished child of someone else that was not reaped yet still answers kill.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    const QByteArray text = stat.readAll();
    // The state letter sits two places after the last ')', since the name in parentheses may
    // itself hold ')' or blanks: "812 (a) b) Z ..." gives 'Z'.
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && (text.at(close + 2) == 'Z' || text.at(close + 2) == 'X');
}

} // namespace

bool WaitForProcessEnd(qint64 pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                          : QDeadlineTimer(timeoutMs));
    // processGone is checked before the deadline, so a process that is already gone answers true
    // even with a zero timeout.
    while (!processGone(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace kres::platform
