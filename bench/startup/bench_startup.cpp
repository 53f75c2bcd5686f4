// Start-up until the login dialog shows, against a minimal Qt Widgets program
// showing one window: the time, and the peak resident memory by then. Each
// Kresvolin run starts on a fresh portable folder.
#include "bench/BenchSupport.h"
#include "kres_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct TRun
{
    double ms = -1;    // from the start of the process until its first window is shown
    double peakKb = 0; // peak resident memory until then
};

// One field "name=value" of a report line; -1 when missing.
double field(const QByteArray& line, const QByteArray& name)
{
    const int at = line.indexOf(name + '=');
    if (at < 0)
        return -1;
    const QByteArray rest = line.mid(at + name.size() + 1);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9')
        ++end;
    return end ? rest.left(end).toDouble() : -1;
}

// Starts `program` and reads its "shown" line. Each side reads the monotonic
// clock itself at the moment it reports, so how fast this process gets to
// read the line (it competes with the child's work after its first paint)
// is not part of the figure. Shutting down is not part of start-up.
TRun timeRun(const QString& program, const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QString errFile = workDir + QStringLiteral("/stderr.txt");
    p.setStandardErrorFile(errFile);
    QElapsedTimer t;
    t.start();
    const auto startUs = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    p.start(program, args);
    QByteArray report;
    auto readReport = [&] {
        while (report.isEmpty() && p.canReadLine()) {
            const QByteArray line = p.readLine();
            if (line.contains("shown"))
                report = line;
        }
    };
    while (report.isEmpty() && p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        if (p.waitForReadyRead(50))
            readReport();
    }
    readReport();
    // waitForFinished answers false for a process that has already ended.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(60000)) {
        std::fprintf(stderr, "bench startup: %s did not end: %s\n", qPrintable(program),
                     qPrintable(p.errorString()));
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    readReport();
    TRun run;
    if (const double at = field(report, "clock_us"); at >= 0)
        run.ms = (at - double(startUs)) / 1000.0;
    run.peakKb = field(report, "peak_kb");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || run.ms < 0 || run.peakKb <= 0) {
        QFile err(errFile);
        err.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "bench startup: %s ended with status %d, code %d, report \"%s\"\n%s\n",
                     qPrintable(program), int(p.exitStatus()), p.exitCode(), report.trimmed().constData(),
                     err.readAll().constData());
        return {};
    }
    return run;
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
    std::vector<double> ours, ref, oursKb, refKb;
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
        const TRun a = timeRun(app, {QStringLiteral("--exit-when-login-shown")}, dir.path());
        const TRun b = timeRun(reference, {}, dir.path());
        if (a.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "bench startup: a run failed\n");
            return 1;
        }
        if (r >= 0) {
            ours.push_back(a.ms);
            ref.push_back(b.ms);
            oursKb.push_back(a.peakKb);
            refKb.push_back(b.peakKb);
        }
    }
    const double mo = kres::bench::Median(ours), mr = kres::bench::Median(ref);
    const double ko = kres::bench::Median(oursKb), kr = kres::bench::Median(refKb);
    std::printf("# startup: Kresvolin %.1f ms, minimal window %.1f ms (medians of %d)\n", mo, mr, runs);
    std::printf("bench startup ratio=%.2f target=1.5\n", mo / mr);
    std::printf(
        "# startup_rss: Kresvolin %.1f MB, minimal window %.1f MB at the first window (medians of %d)\n",
        ko / 1024, kr / 1024, runs);
    std::printf("bench startup_rss ratio=%.2f target=1.4\n", ko / kr);
    return 0;
}
