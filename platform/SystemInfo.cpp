#include "platform/SystemInfo.h"

#include <QFile>
#include <QList>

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
    const QByteArray value = fieldValue(meminfo, "MemTotal");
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

QString ParseProcessorName(const QByteArray& cpuinfo)
{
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

} // namespace kres::platform
