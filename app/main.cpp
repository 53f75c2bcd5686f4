// Kresvolin: application data, database, logging, settings, visual style,
// login, and only after a successful login the main window.
#include "app/Startup.h"
#include "ui/AppInfo.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();

    TStartOptions options;
    // The database key derivation runs while Qt loads its plugins and fonts.
    options.opened = OpenDataAsync(options.folders);

    QApplication app(argc, argv);
    QApplication::setApplicationName(kres::app::Caption());
    QApplication::setApplicationVersion(kres::app::Version());
    kres::ui::InitResources();
    QApplication::setWindowIcon(QIcon(kres::app::IconResource()));

    // Standard dialogs speak Czech like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    options.exitWhenLoginShown = QApplication::arguments().contains(QLatin1String(kExitWhenLoginShown));
    return RunKresvolin(app, options, clock);
}
