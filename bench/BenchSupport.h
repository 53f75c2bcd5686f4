#pragma once
// Helpers shared by the benchmark programs.
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace kres::bench {

// The middle value of repeated timings (robust against a stray slow run).
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The build folder given with "--build-dir" (make bench passes it), else "build".
inline QString BuildDir(const QStringList& args)
{
    const int i = args.indexOf(QStringLiteral("--build-dir"));
    return QDir(i >= 0 && i + 1 < args.size() ? args[i + 1] : QStringLiteral("build")).absolutePath();
}

// The process's peak resident memory in bytes (VmHWM), 0 when unknown.
inline qint64 PeakRssBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Starts the peak over from the memory in use now, so that a measurement
// covers one piece of work and not the setup before it.
inline bool ResetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace kres::bench
