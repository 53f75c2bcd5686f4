#pragma once
// Machine facts for the about box and the diagnostic package.
#include <QByteArray>
#include <QString>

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

} // namespace kres::platform
