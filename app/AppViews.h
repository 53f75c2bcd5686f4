#pragma once
// Everything the main window hosts in this build: the working view of each
// tab, the menu actions of the other parts and their hooks. One call each.
#include "ui/views/MainWindowRegistry.h"

class QMainWindow;
class TDatModule;
class TSqlDataModule;

void RegisterViews(TMainWindowRegistry& reg);

// The main window with every view of this build, after a successful login.
QMainWindow* CreateMainWindow(TDatModule& dm, TSqlDataModule& sql);
