#pragma once
// Machine facts for the about box and the diagnostic package.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kres::platform {

// Total memory in bytes from /proc/meminfo; 0 when unknown.
qint64 TotalMemoryBytes();
// The "MemTotal:" line of a /proc/meminfo text, in bytes; 0 when missing.
qint64 ParseMemTotal(const QByteArray& meminfo);

// Processor name from /proc/cpuinfo; empty when unknown.
QString ProcessorName();
// The first processor name of a /proc/cpuinfo text ("model name" on x86,
// "Hardware"/"Processor"/"cpu model" elsewhere), blanks collapsed.
QString ParseProcessorName(const QByteArray& cpuinfo);

// Available memory ("MemAvailable:") in bytes; 0 when unknown.
qint64 AvailableMemoryBytes();
// A "<key>:" line of a /proc/meminfo text, in bytes; 0 when missing.
qint64 ParseMemValue(const QByteArray& meminfo, const QByteArray& key);

struct TCpuInfo
{
    QString vendor; // "GenuineIntel"
    QString name;   // ProcessorName
    int mhz = 0;
    // Named features in a fixed order: "MMX", "SSE", ..., "64 bits", "DEP".
    QStringList features;
};
TCpuInfo ProcessorInfo();
TCpuInfo ParseCpuInfo(const QByteArray& cpuinfo);

struct TOsInfo
{
    QString name;    // distribution ("Debian GNU/Linux 12 (bookworm)")
    QString kernel;  // "Linux"
    QString release; // "6.1.0-18-amd64"
    QString version; // the kernel's build text ("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1")
    int major = 0, minor = 0, build = 0;
};
TOsInfo OsInfo();
// Major, minor and patch level of a kernel release text.
void ParseKernelRelease(const QString& release, int& major, int& minor, int& build);

} // namespace kres::platform
