#pragma once
// What the program and its after-login library agree on. Everything used
// only after a successful login (the main window with its tabs, forms,
// dialogs and reports, and the large libraries they need) lives in a shared
// library beside the program, which opens it while the login dialog waits;
// the program itself holds only the way to the login dialog and the login.
// The library takes the application and database modules from the program:
// there is one copy of each.
class QMainWindow;
class TDatModule;
class TSqlDataModule;

// Makes the main window after a successful login; the caller owns it and
// shows it. The library's exported function of this type is named
// kAfterLoginEntry.
using TCreateMainWindow = QMainWindow* (*)(TDatModule& dm, TSqlDataModule& sql);

inline constexpr const char* kAfterLoginEntry = "kres_CreateMainWindow";
