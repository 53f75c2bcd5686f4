#pragma once
// The dialog "Aktualizace": offers a newer version, downloads it with a
// progress bar and hands the installation to the updater.
#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TBRELKUpgrade;
class TDatModule;

// What the dialog needs of the rest of the program.
struct TUpdateHooks
{
    // Status synchronisations: whether any runs, and stopping them all.
    std::function<bool()> synchRunning;
    std::function<void()> synchStopAll;
    // Ends the program once the updater runs; by default every window closes.
    std::function<void()> endApplication;
};

class TAktualizace : public QDialog
{
    Q_OBJECT
public:
    TAktualizace(TDatModule& dm, TUpdateHooks hooks, QWidget* parent = nullptr);
    ~TAktualizace() override;

    // The offered version.
    void SetVerzeAkt(const QString& version);
    QString VerzeAkt() const;

    // True from the click on the button until the installation failed: the
    // main window then closes without asking.
    static bool Installing();

    QPushButton* Button() const { return m_button; }
    QProgressBar* ProgressBar() const { return m_progress; }
    TBRELKUpgrade& Upgrade() const { return *m_upgrade; }

private:
    void StartDownload();
    void Finished();

    TDatModule& m_dm;
    TUpdateHooks m_hooks;
    TBRELKUpgrade* m_upgrade;
    QLabel* m_version;
    QProgressBar* m_progress;
    QPushButton* m_button;
};
