#pragma once
// The program's start sequence, apart from main() so tests can run it on a
// temporary installation with their own login.
#include "platform/SpecialFolders.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <future>
#include <memory>

class QApplication;
class TDatModule;
class THlavni;
class TSqlDataModule;

// The application data and the database module, made on a thread of their own
// while Qt starts; the database itself opens in the background (its key
// derivation is the slowest step of start-up) until the login dialog needs it.
struct TOpenedData
{
    std::unique_ptr<TDatModule> dm;
    std::unique_ptr<TSqlDataModule> sql;
    QString error; // failure to set up the application data
};
std::shared_future<std::shared_ptr<TOpenedData>> OpenDataAsync(const TPlatformFolders& folders);

struct TStartOptions
{
    // When set, the data opened ahead by OpenDataAsync; else opened in order.
    std::shared_future<std::shared_ptr<TOpenedData>> opened;
    TPlatformFolders folders = TPlatformFolders::FromSystem();
    // Quit as soon as the login dialog is on screen (start-up measurement);
    // errors then go to the console only.
    bool exitWhenLoginShown = false;
    // The login: 1 logged in, anything else ends the program. Default: the login dialog.
    std::function<int(TDatModule&, TSqlDataModule&)> login;
    // Told about the main window once it is shown (tests close it).
    std::function<void(THlavni&)> mainWindowShown;
};

// Runs the program; its exit code.
int RunKresvolin(QApplication& app, const TStartOptions& options, const QElapsedTimer& clock);

// Command-line switch of the start-up measurement.
inline constexpr const char* kExitWhenLoginShown = "--exit-when-login-shown";
