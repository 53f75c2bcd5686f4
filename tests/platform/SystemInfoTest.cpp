/*
 * Tests the parsers for memory-information and processor-information text, and that the running
 * system reports a plausible amount of memory.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

using namespace kres::platform;

namespace {

TEST(SystemInfo, ParsesMemTotal)
{
    // MemTotal may appear on any line and be separated by spaces or a tab, and its kB value is
    // multiplied by 1024. A missing or non-numeric entry, or empty text, gives 0.
    struct Case
    {
        QByteArray text;
        qint64 bytes;
    } cases[] = {
        {"MemTotal:       16314756 kB\nMemFree:         1000 kB\n", 16314756LL * 1024},
        {"MemFree:  1 kB\nMemTotal:\t2048 kB", 2048LL * 1024},
        {"MemAvailable: 5 kB\n", 0},
        {"MemTotal: many kB\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMemTotal(c.text), c.bytes) << c.text.constData();
    // A floor of 16 MiB as a sanity check on the running system.
    EXPECT_GT(TotalMemoryBytes(), 16LL * 1024 * 1024);
}

TEST(SystemInfo, ParsesProcessorName)
{
    // The first model name wins and runs of spaces collapse to one. Without one, a Hardware line
    // or a capitalized Processor line is used; otherwise the result is empty.
    struct Case
    {
        QByteArray text;
        QString name;
    } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM)   i5-8250U CPU @ "
         "1.60GHz\n\nprocessor\t: 1\nmodel name\t: other\n",
         "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"},
        {"processor : 0\nBogoMIPS : 48.00\nHardware : BCM2835\n", "BCM2835"},
        {"Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\n", "ARMv7 Processor rev 4 (v7l)"},
        {"processor : 0\nflags : fpu\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProcessorName(c.text), c.name) << c.text.constData();
}

} // namespace
