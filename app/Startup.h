#pragma once
// The program's start sequence, apart from main() so tests can run it on a
// temporary installation with their own login.
#include "app/AfterLoginEntry.h"
#include "platform/SpecialFolders.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QIcon;
class QMainWindow;
class TDatModule;
class TSqlDataModule;

// The application data and the database module made in main() before Qt
// starts, so the database's key derivation runs while Qt loads.
struct TEarlyData
{
    std::unique_ptr<TDatModule> dm;
    std::unique_ptr<TSqlDataModule> sql;
};
// Both on the calling (main) thread; the database opens in the background.
std::shared_ptr<TEarlyData> OpenEarly(const TPlatformFolders& folders);

struct TStartOptions
{
    // Made by OpenEarly; when empty, run() makes them itself.
    std::shared_ptr<TEarlyData> early;
    TPlatformFolders folders = TPlatformFolders::FromSystem();
    // Quit as soon as the login dialog is on screen and its database is open
    // (start-up measurement and installation check): exit code 0 only when
    // the dialog showed, the database opened and the after-login library
    // loaded. Errors then go to the console only.
    bool exitWhenLoginShown = false;
    // The login: 1 logged in, anything else ends the program. Default: the login dialog.
    std::function<int(TDatModule&, TSqlDataModule&)> login;
    // Makes the main window; default: the entry of the after-login library,
    // opened while the login dialog waits.
    TCreateMainWindow createMainWindow = nullptr;
    // The after-login library; default: the one beside the program.
    QString afterLoginLibrary;
    // The program's icon, made after the login dialog's first paint (the
    // window manager takes it a moment later; decoding it costs start-up time).
    std::function<QIcon()> windowIcon;
    // Told about the main window once it is shown (tests close it).
    std::function<void(QMainWindow&)> mainWindowShown;
};

// Runs the program; its exit code.
int RunKresvolin(QApplication& app, const TStartOptions& options, const QElapsedTimer& clock);

// Command-line switch of the start-up measurement.
inline constexpr const char* kExitWhenLoginShown = "--exit-when-login-shown";
