// update: replaces the files of an installation with downloaded ones while
// Kresvolin is closed, then starts Kresvolin again. Started by Kresvolin with
// one argument: "list;application folder;backup folder;logs folder".
#include "core/Logging.h"
#include "updater/UpdateRun.h"
#include "updater/views/UpdateWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

int main(int argc, char** argv)
{
    // Started elevated the display may be out of reach; the run and its log
    // must not depend on the window.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const TUpdateArgs parsed = ParseUpdateArgument(args.value(1), QDir::currentPath());
    SetLogsFolder(parsed.logsDir);
    SetProgramLogFiles(QStringLiteral("update"), QCoreApplication::applicationPid(), 1000 * 1024);

    TUpdateWindow window;
    TUpdateRun::TEnv env;
    env.status = [&window](const QString& text) { window.SetStatus(text); };
    env.wait = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    };
    env.ownDir = QCoreApplication::applicationDirPath();
    env.ownPid = QCoreApplication::applicationPid();
    TUpdateRun run(parsed, env);

    window.show();
    int rc = 0;
    QTimer::singleShot(200, &window, [&] {
        rc = run.Run();
        QCoreApplication::exit(rc);
    });
    app.exec();
    ShutdownLogging();
    return rc;
}
