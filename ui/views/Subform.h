#pragma once
// Working views live as borderless sub-forms inside the main window's tabs.
#include <QWidget>

// Parents `form` to `tab`, fills the tab's whole client area and lets the
// tab's background show through. `owner` keeps the form alive; with Qt the
// tab (a child of the owner) does that, so it only documents the caller.
void EmbedAsSubform(QWidget* form, QWidget* tab);

// Hooks a view may offer to the main window; all optional.
class TSubform
{
public:
    virtual ~TSubform() = default;
    // Its tab became the current one.
    virtual void TabActivated() {}
    // The main window is closing (views drop their file lists here).
    virtual void MainWindowClosing() {}
    // Unsent items the user should be reminded of after start (the basket).
    virtual bool HasUnsentItems() const { return false; }
};
