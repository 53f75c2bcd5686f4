// Start-up until the login dialog shows, against a minimal Qt Widgets program
// showing one window. Each Kresvolin run starts on a fresh portable folder.
#include "bench/BenchSupport.h"
#include "kres_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from the start of the process until it reports on standard
// output that its first window is shown; negative on failure. Shutting down
// is not part of start-up.
double timeRun(const QString& program, const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QString errFile = workDir + QStringLiteral("/stderr.txt");
    p.setStandardErrorFile(errFile);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    double shown = -1;
    while (shown < 0 && p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        if (p.waitForReadyRead(50) && p.canReadLine() && p.readLine().contains("shown"))
            shown = double(t.nsecsElapsed()) / 1e6;
    }
    if (shown < 0 && p.canReadLine() && p.readLine().contains("shown"))
        shown = double(t.nsecsElapsed()) / 1e6;
    // waitForFinished answers false for a process that has already ended.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(60000)) {
        std::fprintf(stderr, "bench startup: %s did not end: %s\n", qPrintable(program),
                     qPrintable(p.errorString()));
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || shown < 0) {
        QFile err(errFile);
        err.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "bench startup: %s ended with status %d, code %d, shown %s\n%s\n",
                     qPrintable(program), int(p.exitStatus()), p.exitCode(), shown < 0 ? "never" : "yes",
                     err.readAll().constData());
        return -1;
    }
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString build = kres::bench::BuildDir(args);
    const QString program = build + QStringLiteral("/app/Kresvolin");
    // Opened while the login dialog waits, as in an installation.
    const QString afterLogin = build + QStringLiteral("/app/") + QStringLiteral(KRES_AFTER_LOGIN_LIBRARY);
    const QString reference = build + QStringLiteral("/bench/ref/kres-minimal-window");
    const QString database = build + QStringLiteral("/data/Kresvolin.sdb");
    if (!QFile::exists(program) || !QFile::exists(afterLogin) || !QFile::exists(reference) ||
        !QFile::exists(database)) {
        std::fprintf(stderr, "bench startup: build Kresvolin and the reference first\n");
        return 1;
    }
    const int runs = 9;
    std::vector<double> ours, ref;
    // Warm the file cache for both before measuring.
    for (int r = -1; r < runs; ++r) {
        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("Kresvolin"));
        QFile::copy(program, app);
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(afterLogin, dir.filePath(QStringLiteral(KRES_AFTER_LOGIN_LIBRARY)));
        QFile::copy(database, dir.filePath(QStringLiteral("Kresvolin.sdb")));
        QFile::setPermissions(dir.filePath(QStringLiteral("Kresvolin.sdb")),
                              QFile::ReadOwner | QFile::WriteOwner);
        const double a = timeRun(app, {QStringLiteral("--exit-when-login-shown")}, dir.path());
        const double b = timeRun(reference, {}, dir.path());
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench startup: a run failed\n");
            return 1;
        }
        if (r >= 0) {
            ours.push_back(a);
            ref.push_back(b);
        }
    }
    const double mo = kres::bench::Median(ours), mr = kres::bench::Median(ref);
    std::printf("# startup: Kresvolin %.1f ms, minimal window %.1f ms (medians of %d)\n", mo, mr, runs);
    std::printf("bench startup ratio=%.2f target=2\n", mo / mr);
    return 0;
}
