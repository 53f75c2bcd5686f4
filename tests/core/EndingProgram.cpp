// A program that logs and waits to be killed or terminated, the way the real
// ones end. It prints "ready" once its lines are logged and it waits.
//   kill FOLDER          waits outside any event loop
//   loop FOLDER GRACE    waits in the event loop with a termination watch
//   busy FOLDER GRACE    keeps its main thread out of the event loop, with the watch
//   after FOLDER         waits after its watch has gone
#include "core/Logging.h"
#include "core/Termination.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void ready()
{
    std::puts("ready");
    std::fflush(stdout);
}

[[noreturn]] void waitForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kres-test-ending kill|loop|busy|after FOLDER [GRACE-MS]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    SetLogsFolder(QString::fromLocal8Bit(argv[2]));
    InitLogging();
    const auto grace = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 10000);

    if (mode == QLatin1String("kill")) {
        GetLog().Info(kres::logtags::SQL, QStringLiteral("první řádek"));
        GetLog().Error(kres::logtags::KVARN, QStringLiteral("chyba před koncem"));
        GetLog().Info(kres::logtags::SQL, QStringLiteral("poslední řádek"));
        ready();
        waitForever();
    }
    if (mode == QLatin1String("after")) {
        {
            const TTerminationWatch gone;
        }
        GetLog().Info(kres::logtags::SQL, QStringLiteral("bez hlídky"));
        ready();
        waitForever();
    }
    const TTerminationWatch watch(
        [] {
            GetLog().Info(kres::logtags::SQL, QStringLiteral("ukončuji"));
            QCoreApplication::exit(kTerminatedExitCode);
        },
        grace);
    GetLog().Info(kres::logtags::SQL, QStringLiteral("běží"));
    if (mode == QLatin1String("busy")) {
        ready();
        waitForever();
    }
    QTimer::singleShot(0, &app, &ready);
    const int rc = app.exec();
    GetLog().Info(kres::logtags::SQL, QStringLiteral("konec"));
    ShutdownLogging();
    return rc;
}
