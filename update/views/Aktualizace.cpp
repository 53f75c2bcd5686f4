/*
 * Shows the running and the offered version and, on the button, downloads and installs the update.
 * A click sets the shared installing flag and, if status synchronisations run, stops them and
 * pauses a second. It then starts the background download, whose progress signals drive the bar in
 * kilobytes. The found signal then calls Finished, which either ends the program or reports the
 * error, clears the flag and enables the button again.
 */
#include "update/views/Aktualizace.h"

#include "core/AppInfo.h"
#include "update/BRELKUpgrade.h"

#include <QApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace {
// Process-wide, so every dialog and the main window read the same flag; atomic, so reads from
// other threads see a whole value.
std::atomic<bool> g_installing{false};
constexpr int kSynchStopPauseMs = 1000;
} // namespace

bool TAktualizace::Installing()
{
    return g_installing.load();
}

TAktualizace::TAktualizace(TDatModule& dm, TUpdateHooks hooks, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_hooks(std::move(hooks)), m_upgrade(new TBRELKUpgrade(dm, this))
{
    setWindowTitle(QStringLiteral("Aktualizace"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Byla nalezena nová aktualizace programu"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* versions = new QFormLayout;
    versions->addRow(QStringLiteral("Aktuální verze:"), new QLabel(kres::app::Version(), this));
    m_version = new QLabel(this);
    QFont strong = m_version->font();
    strong.setBold(true);
    m_version->setFont(strong);
    versions->addRow(QStringLiteral("Nová verze:"), m_version);
    layout->addLayout(versions);

    auto* state = new QGroupBox(QStringLiteral("Stav"), this);
    auto* stateLayout = new QVBoxLayout(state);
    m_progress = new QProgressBar(state);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    stateLayout->addWidget(m_progress);
    layout->addWidget(state);

    m_button = new QPushButton(QStringLiteral("Stáhnout a nainstalovat aktualizaci"), this);
    m_button->setDefault(true);
    layout->addWidget(m_button);
    setMinimumWidth(420);

    connect(m_button, &QPushButton::clicked, this, &TAktualizace::StartDownload);
    // OnlineProgressMax starts at -1, so without qMax an unknown size would give an empty range;
    // e.g. 3,145,728 bytes gives a range of 0 to 3072.
    connect(m_upgrade, &TBRELKUpgrade::fOnNewBRELKProgressMax, this, [this](TBRELKUpgrade* u) {
        // The bar counts kilobytes: a package above 2 GB would not fit an int.
        m_progress->setRange(0, int(qMax<qint64>(1, u->OnlineProgressMax() / 1024)));
    });
    // Divided like the maximum, so value and range stay in the same unit.
    connect(m_upgrade, &TBRELKUpgrade::fOnNewBRELKProgress, this,
            [this](TBRELKUpgrade* u) { m_progress->setValue(int(u->OnlineProgress() / 1024)); });
    // The found signal follows a download whether it succeeded or not, so Finished handles both
    // outcomes.
    connect(m_upgrade, &TBRELKUpgrade::fOnNewBRELKFound, this, &TAktualizace::Finished);
}

TAktualizace::~TAktualizace() = default;

void TAktualizace::SetVerzeAkt(const QString& version)
{
    m_version->setText(version);
}

QString TAktualizace::VerzeAkt() const
{
    return m_version->text();
}

void TAktualizace::StartDownload()
{
    // Set before anything else, so the main window closing during the pause or the install does
    // not ask.
    g_installing = true;
    m_button->setEnabled(false);
    // Each hook may be an empty std::function, so it is tested before the call.
    if (m_hooks.synchRunning && m_hooks.synchRunning()) {
        if (m_hooks.synchStopAll)
            m_hooks.synchStopAll();
        // No database work may be running while the program ends.
        QEventLoop pause;
        QTimer::singleShot(kSynchStopPauseMs, &pause, &QEventLoop::quit);
        // The dialog keeps painting, but clicks and keys are held back until the pause ends.
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Resets a bar left over from a failed attempt before retrying.
    m_progress->setValue(0);
    m_upgrade->DownloadUpgrade();
}

void TAktualizace::Finished()
{
    // Also false when the download failed and no package is held; the message then comes from
    // GetLastErrorMsg.
    if (m_upgrade->UpgradeBRELK()) {
        accept();
        if (m_hooks.endApplication) {
            m_hooks.endApplication();
        } else {
            // Queued with delay 0, so windows close only after this slot and the dialog's exec
            // have returned.
            QTimer::singleShot(0, qApp, [] {
                QApplication::closeAllWindows();
                QCoreApplication::quit();
            });
        }
        return;
    }
    // Cleared only on failure, so the main window asks again before closing.
    g_installing = false;
    QMessageBox::critical(this, QStringLiteral("Aktualizace"), m_upgrade->GetLastErrorMsg());
    m_button->setEnabled(true);
}
