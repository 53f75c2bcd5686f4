#pragma once
// The main window: a frame of tabs with the working views the user's
// permissions grant, the main menu, the progress display of the sending views,
// the checks after start and the orderly close.
#include "ui/TaskBarProgress.h"
#include "ui/views/MainWindowRegistry.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class TAktuality;
class TColorTabBar;
class TDatModule;
class TSqlDataModule;
class TSubform;

class THlavni : public QMainWindow
{
    Q_OBJECT
public:
    THlavni(TDatModule& dm, TSqlDataModule& sql, TMainWindowRegistry registry, QWidget* parent = nullptr);
    ~THlavni() override;

    TDatModule& Dat() { return m_dm; }
    TSqlDataModule& Sql() { return m_sql; }

    QTabWidget* Tabs() const { return m_tabs; }
    TColorTabBar* TabBar() const { return m_tabBar; }
    QWidget* TabPage(TMainTab tab) const;
    // The view hosted in a tab; null when none was created.
    QWidget* View(TMainTab tab) const { return m_views.value(tab); }
    TAktuality* Aktuality() const { return m_aktuality; }
    // Tabs the user sees (granted and holding a view).
    QList<TMainTab> VisibleTabs() const;
    bool TabVisible(TMainTab tab) const;
    bool TabEnabled(TMainTab tab) const;

    // Menu entries by caption path ("Nápověda/O Programu"); null when absent.
    QAction* MenuAction(const QString& path) const;

    const TTaskBarProgress& TaskBar() const { return m_taskBar; }
    QProgressBar* ProgressDisplay() const { return m_progress; }

    // Close without questions (an update is taking over).
    void CloseForUpdate();

    // What the window was given to host (the hooks other parts share).
    const TMainWindowRegistry& Registry() const { return m_registry; }

    // Opens the help file; false when it is missing or no program took it.
    bool OpenManual();

    // Downloads the news on a worker thread and marks the news tab when they
    // changed; the download ends with the window at the latest.
    static void StartNewsDownload(THlavni& main);

    // Below this database version the news are not downloaded.
    static constexpr int kNewsMinDbVersion = 150;

public Q_SLOTS:
    // Events of the sending views.
    void SetTaskBarState(int state);
    void SetTaskBarMax(int max);
    void SetTaskBarPosition(int value);
    void SetPagesState(TPagesStateSource source, TPagesState state);
    // The bulk letter view asks for the basket: refresh it and show its tab.
    void SwitchToBasket();
    // After a news download: colours the news tab when the news changed, or
    // shows them when that tab is the current one.
    void MarkNewsChanged(bool changed);
    void ShowAbout();
    void ShowChangeLog();

Q_SIGNALS:
    // The work after the first show has been done (tests wait for it).
    void AfterShowDone();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool has(TOpravneni o) const;
    void buildMenu();
    void buildTabs();
    void createView(TMainTab tab);
    void onTabChanged(int index);
    void afterShow();
    bool closeQuery();
    void onClose();
    void applyTaskBar();
    TSubform* subform(TMainTab tab) const;

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TMainWindowRegistry m_registry;

    QTabWidget* m_tabs = nullptr;
    TColorTabBar* m_tabBar = nullptr;
    QList<QWidget*> m_pages;
    QMap<TMainTab, QPointer<QWidget>> m_views;
    TAktuality* m_aktuality = nullptr;
    QMap<QString, QAction*> m_actions;

    QProgressBar* m_progress = nullptr;
    QLabel* m_userLabel = nullptr;
    TTaskBarProgress m_taskBar;

    bool m_afterShowQueued = false;
    bool m_closingForUpdate = false;
    bool m_closed = false;
};
