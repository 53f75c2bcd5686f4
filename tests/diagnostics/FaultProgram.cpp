// A program that fails on purpose, the way the real one would go down: an
// exception nothing catches, or a write through a null pointer. Its stack
// must name the functions below.
#include "diagnostics/ErrorInfo.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

volatile int* g_nowhere = nullptr;
volatile int g_depth = 0;

__attribute__((noinline)) void FaultLevelTwo(bool segv)
{
    g_depth = g_depth + 1;
    if (segv)
        *g_nowhere = 1;
    else
        throw std::logic_error("Úmyslná chyba pro test");
    g_depth = g_depth + 1;
}

__attribute__((noinline)) void FaultLevelOne(bool segv)
{
    g_depth = g_depth + 1;
    FaultLevelTwo(segv);
    g_depth = g_depth + 1; // keeps the call from becoming a jump
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kres-test-fault throw|segv <logs folder>\n");
        return 2;
    }
    kres::diag::InstallCrashHandlers(QString::fromLocal8Bit(argv[2]));
    FaultLevelOne(std::strcmp(argv[1], "segv") == 0);
    return 0;
}
