// Kresvolin: application data, database, logging, settings, visual style,
// login, and only after a successful login the main window.
#include "app/Startup.h"
#include "core/AppInfo.h"
#include "ui/views/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();

    // Made on this thread before Qt starts: Qt takes the first thread that
    // creates one of its objects for the main thread.
    TStartOptions options;
    options.early = OpenEarly(options.folders);

    QApplication app(argc, argv);
    QApplication::setApplicationName(kres::app::Caption());
    QApplication::setApplicationVersion(kres::app::Version());
    kres::ui::InitResources();
    QApplication::setWindowIcon(kres::ui::AppIcon());

    // Standard dialogs speak Czech like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    options.exitWhenLoginShown = QApplication::arguments().contains(QLatin1String(kExitWhenLoginShown));
    return RunKresvolin(app, options, clock);
}
