#pragma once
// The login dialog: user name and password, the last user pre-filled on
// request, the proxy settings, and the database upgrade before the first
// attempt when the database is not at the program's version.
#include "server/LoginThread.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TDatModule;
class TSqlDataModule;

class TPrihlaseni : public QDialog
{
    Q_OBJECT
public:
    enum TResult
    {
        mrNone = 0,
        mrOk = 1,
        mrCancel = 2
    };

    // Builds the dialog without touching the database, so it paints and takes
    // typing while the database is still being opened; once it has painted
    // and the open has ended it fills what comes from the database (or an
    // earlier LoadFromDatabase has).
    TPrihlaseni(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);
    ~TPrihlaseni() override;

    // Waits for the database, runs the ready hook, loads the pre-fill switch
    // and the last user; once. The dialog calls it itself only when the open
    // has ended, so it never waits there. False when the database cannot be opened: the
    // dialog then ends with mrNone and DatabaseError() says why.
    bool LoadFromDatabase();
    const QString& DatabaseError() const { return m_dbError; }
    // Run once the database is open, before the dialog reads it (start-up
    // loads the settings row here).
    void SetOnDatabaseReady(std::function<void()> run) { m_databaseReady = std::move(run); }

    // Shows the dialog modally: 1 logged in, 2 cancelled, 0 anything else.
    static int Execute(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);

    // Replaceable for tests: the upgrade (true when the database is current),
    // the proxy dialog and the information box.
    void SetUpgradeRunner(std::function<bool(QWidget*)> run) { m_upgrade = std::move(run); }
    void SetProxyDialogRunner(std::function<void(QWidget*)> run) { m_proxyDialog = std::move(run); }
    void SetInfoBox(std::function<void(const QString&)> show) { m_info = std::move(show); }

    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QCheckBox* PrefillBox() const { return fPrefill; }
    QLabel* ErrorLabel() const { return fError; }
    QPushButton* LoginButton() const { return fLogin; }
    QPushButton* CancelButton() const { return fCancel; }
    QToolButton* ProxyButton() const { return fProxy; }
    // An attempt runs, or waits for the database.
    bool Busy() const { return m_thread != nullptr || static_cast<bool>(m_pending); }
    static bool HasRedFrame(const QLineEdit* e);

public Q_SLOTS:
    void Prihlasit();
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void OnDatabaseOpened();
    // Runs FirstActivation once the dialog has painted and the open has ended.
    void TryFirstActivation();
    void FirstActivation();
    // Runs `action` now when the database is ready, else once it is, busy meanwhile.
    void WhenReady(std::function<void()> action);
    // Reads the database version and shows what depends on it.
    void ApplyVersion();
    void OnMessage(const QString& strMessage, const QString& mError);
    void SetBusy(bool busy);
    void ReleaseThread();
    static void SetRedFrame(QLineEdit* e, bool red);

    TDatModule& m_dm;
    TSqlDataModule& m_db;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QCheckBox* fPrefill;
    QLabel* fError;
    QProgressBar* fIndicator;
    QPushButton* fLogin;
    QPushButton* fCancel;
    QToolButton* fProxy;
    QPointer<TLoginThread> m_thread;
    int m_openWaiter = 0;
    bool m_opened = false;
    bool m_painted = false;
    bool m_activated = false;
    std::function<void()> m_pending;
    bool m_loaded = false;
    QString m_dbError;
    std::function<void()> m_databaseReady;
    int m_version = 0;
    std::function<bool(QWidget*)> m_upgrade;
    std::function<void(QWidget*)> m_proxyDialog;
    std::function<void(const QString&)> m_info;
};
