#pragma once
// Helpers shared by the benchmark programs.
#include <QDir>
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

} // namespace kres::bench
