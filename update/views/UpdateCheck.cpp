/*
 * Looks for a newer version on the server and opens the update dialog for it. Offer asks on
 * demand: it runs the version request in the background and waits in a local event loop until the
 * found signal ends it. StartAfterShow creates an object parented to the window; its found handler
 * stores the answer and, for a version other than the running one, starts a single-shot timer that
 * opens the dialog. Both paths end in ShowUpdateDialog.
 */
#include "update/views/UpdateCheck.h"

#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "update/BRELKUpgrade.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

void ShowUpdateDialog(QWidget* parent, TDatModule& dm, const TUpdateHooks& hooks, const QString& version)
{
    // The dialog lives on the stack; exec blocks until it closes, and its upgrade object goes with
    // it.
    TAktualizace dialog(dm, hooks, parent);
    dialog.SetVerzeAkt(version);
    dialog.exec();
}

void TUpdateCheck::Offer(QWidget* window, TDatModule& dm, const TUpdateHooks& hooks)
{
    if (dm.IsOfflineMode()) {
        QMessageBox::information(
            window, kres::app::Caption(),
            QStringLiteral("Program pracuje v režimu offline, aktualizace nelze vyhledat."));
        return;
    }
    // Lives until Offer returns; the found signal follows the request in any case, so the wait
    // below always ends.
    TBRELKUpgrade upgrade(dm);
    QEventLoop wait;
    QObject::connect(&upgrade, &TBRELKUpgrade::fOnNewBRELKFound, &wait, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    upgrade.TestUpgradesInBackground();
    // The window repaints while waiting, but user input is held back.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    const QString version = upgrade.OnlineBRELKVersion();
    // A failed request names no version; offering "an update" to nothing helps no one.
    if (version.isEmpty()) {
        QMessageBox::warning(window, QStringLiteral("Varování"),
                             QStringLiteral("Dostupnou verzi programu se nepodařilo zjistit.\n") +
                                 upgrade.GetLastErrorMsg());
        return;
    }
    // Plain string inequality, not an ordering: any version the server names other than the
    // running one opens the dialog.
    if (version != kres::app::Version()) {
        ShowUpdateDialog(window, dm, hooks, version);
        return;
    }
    QMessageBox::information(window, kres::app::Caption(),
                             QStringLiteral("Nebyly nalezeny žádné aktualizace"));
}

// Both the object and its timer are children of the window, so they are deleted with it.
TUpdateCheck::TUpdateCheck(QWidget* window, TDatModule& dm, TUpdateHooks hooks)
    : QObject(window), m_window(window), m_dm(dm), m_hooks(std::move(hooks)),
      m_upgrade(new TBRELKUpgrade(dm, this)), m_timer(new QTimer(window))
{
    m_timer->setObjectName(QStringLiteral("TimerA"));
    m_timer->setInterval(kTimerMs);
    m_timer->setSingleShot(true);
    // Reads m_ver when the timer fires, not when it is connected.
    connect(m_timer, &QTimer::timeout, this, [this] { ShowUpdateDialog(m_window, m_dm, m_hooks, m_ver); });
    connect(m_upgrade, &TBRELKUpgrade::fOnNewBRELKFound, this, [this] {
        // An empty answer leaves an earlier stored version in place.
        if (!m_upgrade->OnlineBRELKVersion().isEmpty())
            m_ver = m_upgrade->OnlineBRELKVersion();
        if (!m_ver.isEmpty() && m_ver != kres::app::Version())
            m_timer->start();
        // Emitted whether or not a version was found.
        Q_EMIT Checked();
    });
}

TUpdateCheck* TUpdateCheck::StartAfterShow(QWidget* window, TDatModule& dm, const TUpdateHooks& hooks)
{
    // Only the setting value 1 enables the check; any other value, or offline mode, returns null.
    if (dm.dataNastaveni.Aktualizace != 1 || dm.IsOfflineMode())
        return nullptr;
    auto* check = new TUpdateCheck(window, dm, hooks);
    check->m_upgrade->TestUpgradesInBackground();
    return check;
}
