#pragma once
// Everything the main window hosts in this build: the working view of each
// tab, the menu actions of the other parts and their hooks. One call each.
#include "ui/views/MainWindowRegistry.h"

void RegisterViews(TMainWindowRegistry& reg);
