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

    // Builds the dialog without touching the database, so it can show while
    // the database is still being opened; the first activation (or an earlier
    // LoadFromDatabase) fills it.
    TPrihlaseni(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);
    ~TPrihlaseni() override;

    // Waits for the database, runs the ready hook, loads the pre-fill switch
    // and the last user; once. False when the database cannot be opened: the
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
    QToolButton* ProxyButton() const { return fProxy; }
    bool Busy() const { return m_thread != nullptr; }
    static bool HasRedFrame(const QLineEdit* e);

public Q_SLOTS:
    void Prihlasit();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FirstActivation();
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
    bool m_activated = false;
    bool m_loaded = false;
    QString m_dbError;
    std::function<void()> m_databaseReady;
    int m_version = 0;
    std::function<bool(QWidget*)> m_upgrade;
    std::function<void(QWidget*)> m_proxyDialog;
    std::function<void(const QString&)> m_info;
};
