/*
 * Turns /proc/meminfo, /proc/cpuinfo and Qt's system facts into plain values. Each public reader
 * fetches a /proc text with readProcFile and hands it to a Parse function that works on the text
 * alone. All the parsers rest on fieldValue. A file that cannot be read yields an empty text, and
 * so a 0 or empty result.
 */
#include "platform/SystemInfo.h"

#include <QFile>
#include <QList>
#include <QSysInfo>

namespace kres::platform {

namespace {

QByteArray readProcFile(const char* path)
{
    // /proc files report size 0, so read until the end instead of by size.
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Value of the first "key : value" line whose key equals `key`.
QByteArray fieldValue(const QByteArray& text, const QByteArray& key)
{
    // Keys are compared whole after trimming, so "cpu" does not match a "cpu MHz" line. Only the
    // first match counts, which in cpuinfo belongs to the first processor listed.
    for (const QByteArray& line : text.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        if (line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

qint64 ParseMemTotal(const QByteArray& meminfo)
{
    return ParseMemValue(meminfo, "MemTotal");
}

qint64 ParseMemValue(const QByteArray& meminfo, const QByteArray& key)
{
    const QByteArray value = fieldValue(meminfo, key);
    // "MemTotal:  16318020 kB" gives the value "16318020 kB", the unit "kb" and 16318020 * 1024
    // bytes. A missing key leaves an empty value whose number does not parse, so the result is 0.
    // An unknown unit also gives 0.
    const QList<QByteArray> parts = value.simplified().split(' ');
    if (parts.isEmpty())
        return 0;
    bool ok = false;
    const qint64 amount = parts.first().toLongLong(&ok);
    if (!ok || amount < 0)
        return 0;
    const QByteArray unit = parts.size() > 1 ? parts.at(1).toLower() : QByteArray();
    if (unit == "kb")
        return amount * 1024;
    if (unit == "mb")
        return amount * 1024 * 1024;
    if (unit.isEmpty() || unit == "b")
        return amount;
    return 0;
}

qint64 TotalMemoryBytes()
{
    return ParseMemTotal(readProcFile("/proc/meminfo"));
}

qint64 AvailableMemoryBytes()
{
    return ParseMemValue(readProcFile("/proc/meminfo"), "MemAvailable");
}

QString ParseProcessorName(const QByteArray& cpuinfo)
{
    // Keys are tried in this list's order, not the text's: a "model name" line wins even when a
    // "Processor" line comes before it.
    for (const char* key : {"model name", "Hardware", "Processor", "cpu model", "cpu"}) {
        const QByteArray value = fieldValue(cpuinfo, key);
        if (!value.isEmpty())
            return QString::fromUtf8(value).simplified();
    }
    return {};
}

QString ProcessorName()
{
    return ParseProcessorName(readProcFile("/proc/cpuinfo"));
}

TCpuInfo ParseCpuInfo(const QByteArray& cpuinfo)
{
    TCpuInfo info;
    info.vendor = QString::fromUtf8(fieldValue(cpuinfo, "vendor_id")).simplified();
    info.name = ParseProcessorName(cpuinfo);
    // "2899.998" rounds to 2900; a missing line gives 0.
    info.mhz = qRound(fieldValue(cpuinfo, "cpu MHz").toDouble());
    const QList<QByteArray> flags = fieldValue(cpuinfo, "flags").simplified().split(' ');
    struct TFeature
    {
        const char* flag;
        const char* name;
    };
    static constexpr TFeature kFeatures[] = {
        {"mmx", "MMX"},     {"sse", "SSE"},      {"sse2", "SSE2"},    {"pni", "SSE3"},
        {"ssse3", "SSSE3"}, {"sse4_1", "SSE41"}, {"sse4_2", "SSE42"}, {"avx", "AVX"},
        {"avx2", "AVX2"},   {"aes", "AES"},      {"lm", "64 bits"},   {"nx", "DEP"},
    };
    // Flags match as whole words, so "sse" is not found inside "sse2". Features come out in the
    // table's order, not the text's.
    for (const TFeature& f : kFeatures)
        if (flags.contains(QByteArray(f.flag)))
            info.features << QString::fromLatin1(f.name);
    return info;
}

TCpuInfo ProcessorInfo()
{
    return ParseCpuInfo(readProcFile("/proc/cpuinfo"));
}

void ParseKernelRelease(const QString& release, int& major, int& minor, int& build)
{
    major = minor = build = 0;
    int* parts[] = {&major, &minor, &build};
    int index = 0;
    QString digits;
    // The appended blank ends the last number. "6.1.0-18-amd64" gives 6, 1, 0, because the '-'
    // after 0 stops the scan. "5.15" gives 5, 15, 0, and a text starting with a letter gives 0, 0,
    // 0.
    for (const QChar c : release + QLatin1Char(' ')) {
        if (c.isDigit()) {
            digits += c;
            continue;
        }
        if (!digits.isEmpty() && index < 3)
            *parts[index++] = digits.toInt();
        digits.clear();
        if (c != QLatin1Char('.') || index >= 3)
            break;
    }
}

TOsInfo OsInfo()
{
    TOsInfo info;
    info.name = QSysInfo::prettyProductName();
    info.kernel = QSysInfo::kernelType();
    if (!info.kernel.isEmpty())
        info.kernel[0] = info.kernel.at(0).toUpper();
    info.release = QSysInfo::kernelVersion();
    info.version = QString::fromUtf8(readProcFile("/proc/sys/kernel/version")).trimmed();
    ParseKernelRelease(info.release, info.major, info.minor, info.build);
    return info;
}

} // namespace kres::platform
