#pragma once
// "Nastavení" limited to its "Internet" page: the proxy part of the settings
// row, reachable from the login dialog before anyone has logged in.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDatModule;
class TSqlDataModule;

class TProxyNastaveni : public QDialog
{
    Q_OBJECT
public:
    TProxyNastaveni(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);

    // Stores the fields into the settings row; false when the database refused.
    bool Apply();

    QCheckBox* UseProxyBox() const { return fUseProxy; }
    QCheckBox* SystemProxyBox() const { return fSystemProxy; }
    QLineEdit* AddressEdit() const { return fAddress; }
    QLineEdit* PortEdit() const { return fPort; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QPushButton* ApplyButton() const { return fApply; }

private:
    void UpdateEnabled();
    void OnSystemProxyToggled(bool on);
    void Changed();

    TDatModule& m_dm;
    TSqlDataModule& m_db;
    QCheckBox* fUseProxy;
    QCheckBox* fSystemProxy;
    QLineEdit* fAddress;
    QLineEdit* fPort;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QPushButton* fApply;
    bool m_loading = false;
};
