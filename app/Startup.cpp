#include "app/Startup.h"

#include "app/AfterLoginLibrary.h"
#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/Options.h"
#include "core/Termination.h"
#include "core/views/StyleFile.h"
#include "db/SqlDataModule.h"
#include "platform/CloseRequest.h"
#include "server/CommonHttp.h"
#include "server/views/Prihlaseni.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Runs `then` once, one turn of the event loop after the login dialog's first
// paint: by then the dialog is on screen.
class TLoginShownWatcher : public QObject
{
public:
    explicit TLoginShownWatcher(std::function<void()> then) : m_then(std::move(then)) {}
    bool fired() const { return m_fired; }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (!m_fired && e->type() == QEvent::Paint && qobject_cast<TPrihlaseni*>(obj)) {
            m_fired = true;
            QTimer::singleShot(0, this, m_then);
        }
        return false;
    }

private:
    std::function<void()> m_then;
    bool m_fired = false;
};

// The monotonic clock a measuring parent reads too.
long long SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's peak resident memory so far (VmHWM), 0 when unknown.
long long PeakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// What a close request of the updater does: the innermost modal window goes
// first (a dialog refusing to close keeps the rest open), then every window.
void closeOnRequest()
{
    for (int depth = 0; depth < 16; ++depth) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        modal->close();
        if (modal->isVisible())
            return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
}

QString requestTitle()
{
    if (const QWidget* modal = QApplication::activeModalWidget())
        return modal->windowTitle();
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->windowTitle().isEmpty())
            return w->windowTitle();
    return kres::app::Caption();
}

int fail(bool interactive, const QString& title, const QString& text)
{
    std::fprintf(stderr, "Kresvolin: %s\n%s\n", qPrintable(title), qPrintable(text));
    if (interactive) {
        QMessageBox box(QMessageBox::Critical, kres::app::Caption(), title, QMessageBox::Ok);
        box.setInformativeText(text);
        box.exec();
    }
    return 1;
}

int run(QApplication& app, const TStartOptions& options, const QElapsedTimer& clock)
{
    const bool interactive = !options.exitWhenLoginShown;
    const std::shared_ptr<TEarlyData> early = options.early ? options.early : OpenEarly(options.folders);
    std::unique_ptr<TDatModule> dm = std::move(early->dm);
    std::unique_ptr<TSqlDataModule> sql = std::move(early->sql);
    // A login the user cancelled may still be ending in the background, and it
    // uses both; wait for it before they go.
    const auto endCancelledLogins = qScopeGuard([] { TLoginThread::WaitForReleased(); });
    // Up to the dialog's first paint only what it shows needs runs here, while
    // the database is still being opened; the rest follows the paint.
    SetLogsFolder(dm->LogsDir());
    // SIGTERM (the session ending, a service manager) ends every event loop;
    // the windows and modules then go as after closing the main window.
    const TTerminationWatch termination([&dm] {
        dm->Log(QStringLiteral("Program ukončen signálem SIGTERM"));
        QCoreApplication::exit(kTerminatedExitCode);
    });

    const QString style = dm->xmloptions().IDEStyle();
    if (!style.isEmpty())
        ApplyStyleFile(dm->SkinDir() + style + QStringLiteral(".vsf"));

    // Extra CA certificates trusted besides the system's (a company or test CA).
    const QString caBundle = dm->xmloptions().ReadValue(QStringLiteral("ca_bundle"), QString());
    if (!caBundle.isEmpty())
        TCommonHttp::SetDefaultCaBundle(caBundle);

    auto databaseFailed = [&](const QString& message) {
        const QString path = QDir::toNativeSeparators(dm->DbPath());
        QString detail = message;
        if (!detail.contains(path))
            detail += QStringLiteral("\nSoubor: ") + path;
        return fail(interactive, QStringLiteral("Databázi programu se nepodařilo otevřít."),
                    detail +
                        QStringLiteral("\n\nZkontrolujte, že soubor databáze existuje a program do něj smí "
                                       "zapisovat."));
    };

    // Everything after the login comes from a library opened in the
    // background once the dialog is on screen, while the user types.
    TAfterLoginLibrary afterLogin(options.afterLoginLibrary);
    const bool useLibrary = options.createMainWindow == nullptr;
    // The updater asks a running program to close; it may already do so from
    // the login dialog (a failed database upgrade hands over from there).
    std::unique_ptr<kres::platform::TCloseRequestListener> closeListener;
    auto listenForClose = [&] {
        if (!closeListener)
            closeListener = std::make_unique<kres::platform::TCloseRequestListener>(
                dm->AppDir(), requestTitle, closeOnRequest);
    };
    QTranslator qtTexts;
    bool started = false;
    auto startBehindTheDialog = [&] {
        if (std::exchange(started, true))
            return;
        listenForClose();
        if (useLibrary)
            afterLogin.StartLoading();
        if (options.windowIcon)
            QApplication::setWindowIcon(options.windowIcon());
        // Lines logged before this are not lost: the writer starts on the first one.
        InitLogging();
        // Support reads which program wrote the files that follow (an update may have replaced it).
        dm->Log(QStringLiteral("Spuštěn program %1 %2").arg(kres::app::Caption(), kres::app::Version()));
        // Standard dialogs speak Czech like the rest of the program; none opens before this.
        if (qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtTexts);
    };
    // A measurement ends once the dialog is on screen and its database is open.
    bool loginShown = false;
    bool databaseReady = false;
    bool ending = false;
    // Timers of this run end with it and never reach a later one in the same process (tests).
    QObject runScope;
    // Ends the login dialog while it runs. Not QCoreApplication::exit: outside
    // the application's own loop that would end every later loop at once.
    std::function<void()> endLogin;
    auto endMeasurement = [&] {
        if (options.exitWhenLoginShown && loginShown && databaseReady && endLogin &&
            !std::exchange(ending, true))
            QTimer::singleShot(0, &runScope, [&endLogin] {
                if (endLogin)
                    endLogin();
            });
    };
    TLoginShownWatcher watcher([&] {
        loginShown = true;
        if (options.exitWhenLoginShown) {
            // The clock first: the rest is not part of the moment measured.
            const long long at = SteadyMicroseconds();
            std::printf("Kresvolin: login dialog shown after %lld ms (clock_us=%lld peak_kb=%lld)\n",
                        static_cast<long long>(clock.elapsed()), at, PeakResidentKb());
            std::fflush(stdout);
        }
        startBehindTheDialog();
        endMeasurement();
    });
    if (options.exitWhenLoginShown) {
        // A measurement must end even when the dialog never shows.
        QTimer::singleShot(30000, &runScope, [&endLogin] {
            if (endLogin)
                endLogin();
        });
    }
    int login = TPrihlaseni::mrNone;
    if (options.login) {
        try {
            sql->WaitConnected();
        } catch (const TDbError& e) {
            return databaseFailed(e.Message());
        }
        sql->nactiNastaveni();
        databaseReady = true;
        startBehindTheDialog();
        login = options.login(*dm, *sql);
    } else {
        // The dialog paints at once; once the database is open it loads the
        // settings row, before any login attempt.
        TPrihlaseni dialog(*dm, *sql);
        dialog.installEventFilter(&watcher);
        dialog.SetOnDatabaseReady([&] {
            sql->nactiNastaveni();
            databaseReady = true;
            endMeasurement();
        });
        endLogin = [&dialog] { dialog.done(TPrihlaseni::mrNone); };
        const int result = dialog.exec();
        endLogin = nullptr;
        if (!dialog.DatabaseError().isEmpty())
            return databaseFailed(dialog.DatabaseError());
        login = result == TPrihlaseni::mrOk || result == TPrihlaseni::mrCancel ? result : TPrihlaseni::mrNone;
    }
    if (options.exitWhenLoginShown) {
        if (!watcher.fired() || !databaseReady)
            return 1;
        if (useLibrary && !afterLogin.Entry()) {
            std::fprintf(stderr, "Kresvolin: %s\n", qPrintable(afterLogin.Error()));
            return 1;
        }
        return 0;
    }
    if (login != TPrihlaseni::mrOk)
        return 0; // cancelled: no main window

    TCreateMainWindow create = options.createMainWindow;
    if (!create && !(create = afterLogin.Entry()))
        return fail(
            interactive, QStringLiteral("Hlavní okno programu se nepodařilo otevřít."),
            afterLogin.Error() +
                QStringLiteral("\n\nProgram není úplně nainstalovaný. Nainstalujte jej prosím znovu."));
    const std::unique_ptr<QMainWindow> main(create(*dm, *sql));
    main->show();
    if (options.mainWindowShown)
        QTimer::singleShot(0, main.get(), [&main, &options]() { options.mainWindowShown(*main); });
    // A SIGTERM handled before this loop (during the login) has ended it already.
    if (!TTerminationWatch::Requested())
        app.exec();
    return 0;
}

} // namespace

std::shared_ptr<TEarlyData> OpenEarly(const TPlatformFolders& folders)
{
    auto early = std::make_shared<TEarlyData>();
    early->dm = std::make_unique<TDatModule>(folders);
    // The database opens on a thread of its own (its key derivation is the
    // slowest step of start-up); the login dialog waits for it on its first
    // activation, after it has shown.
    early->sql = std::make_unique<TSqlDataModule>(*early->dm, TSqlDataModule::TDeferredConnect{});
    return early;
}

int RunKresvolin(QApplication& app, const TStartOptions& options, const QElapsedTimer& clock)
{
    int rc = 1;
    try {
        rc = run(app, options, clock);
    } catch (const std::exception& e) {
        rc = fail(!options.exitWhenLoginShown, QStringLiteral("Program se nepodařilo spustit."),
                  QString::fromUtf8(e.what()));
    }
    if (TTerminationWatch::Requested())
        rc = kTerminatedExitCode;
    ShutdownLogging();
    return rc;
}
