#pragma once
// Offering an update from the main window: the "Aktualizace" action and the
// check after the window first shows.
#include "update/views/Aktualizace.h"

#include <QObject>
#include <QString>

class QTimer;
class QWidget;
class TBRELKUpgrade;
class TDatModule;

class TUpdateCheck : public QObject
{
    Q_OBJECT
public:
    // The action: asks the server now (the window stays painted meanwhile);
    // a different version opens the dialog with it, the same one says so.
    static void Offer(QWidget* window, TDatModule& dm, const TUpdateHooks& hooks);

    // After the window first shows, when the settings ask for it and the
    // program is online: checks in the background, and when the server names
    // another version, starts the window's 5-second timer that opens the
    // dialog. Owned by `window`; null when no check runs.
    static TUpdateCheck* StartAfterShow(QWidget* window, TDatModule& dm, const TUpdateHooks& hooks);

    const QString& Ver() const { return m_ver; }
    QTimer* TimerA() const { return m_timer; }

    static constexpr int kTimerMs = 5000;

Q_SIGNALS:
    // The background check has answered (or failed).
    void Checked();

private:
    TUpdateCheck(QWidget* window, TDatModule& dm, TUpdateHooks hooks);

    QWidget* m_window;
    TDatModule& m_dm;
    TUpdateHooks m_hooks;
    TBRELKUpgrade* m_upgrade;
    QTimer* m_timer;
    QString m_ver;
};

// Opens the dialog for `version`, modal over `parent`.
void ShowUpdateDialog(QWidget* parent, TDatModule& dm, const TUpdateHooks& hooks, const QString& version);
