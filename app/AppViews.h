#pragma once
// Everything the main window hosts in this build: the working view of each
// tab, the menu actions of the other parts and their hooks. One call each.
#include "ui/views/MainWindowRegistry.h"

class QMainWindow;
class TDatModule;
class TSqlDataModule;
namespace kres::kvarn {
class TSynchDataModule;
}

// `synch`: the run's status synchronisation, which the conversion overview
// feeds single items (none in tests that need no overview).
void RegisterViews(TMainWindowRegistry& reg, kres::kvarn::TSynchDataModule* synch = nullptr);

// The main window with every view of this build, after a successful login.
QMainWindow* CreateMainWindow(TDatModule& dm, TSqlDataModule& sql);
