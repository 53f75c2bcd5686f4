// Kresvolin: application data, database, logging, settings, visual style,
// login, and only after a successful login the main window.
#include "app/Startup.h"
#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/views/KresApplication.h"
#include "diagnostics/ErrorInfo.h"

#include <QIcon>
#include <QPixmap>

namespace {

// From the PNG sizes rendered at build time: loading them needs no image or
// icon-engine plugin.
QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 256})
        icon.addPixmap(QPixmap(QStringLiteral(":/kres/app/kresvolin_%1.png").arg(size)));
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();

    // Made on this thread before Qt starts: Qt takes the first thread that
    // creates one of its objects for the main thread.
    TStartOptions options;
    options.early = OpenEarly(options.folders);
    // A crash still leaves its stack in the logs folder.
    kres::diag::InstallCrashHandlers(options.early->dm->LogsDir());

    TKresApplication app(argc, argv);
    QApplication::setApplicationName(kres::app::Caption());
    QApplication::setApplicationVersion(kres::app::Version());

    options.windowIcon = appIcon;
    options.exitWhenLoginShown = QApplication::arguments().contains(QLatin1String(kExitWhenLoginShown));
    return RunKresvolin(app, options, clock);
}
