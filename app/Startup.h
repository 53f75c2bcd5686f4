#pragma once
// The program's start sequence, apart from main() so tests can run it on a
// temporary installation with their own login.
#include "platform/SpecialFolders.h"

#include <QElapsedTimer>

#include <functional>

class QApplication;
class TDatModule;
class THlavni;
class TSqlDataModule;

struct TStartOptions
{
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
