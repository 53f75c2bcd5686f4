#pragma once
// "Nastavení" with its "Internet" page: the proxy part of the settings row.
// On its own it is the limited view the login dialog opens before anyone has
// logged in; the full dialog after login (TNastaveni) adds its pages to it, so
// the way to the login needs none of theirs.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDatModule;
class TSqlDataModule;

class TProxyNastaveni : public QDialog
{
    Q_OBJECT
public:
    TProxyNastaveni(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);

    // Stores every page into the settings; false (nothing of the settings row
    // changed, the dialog stays open) when a value is refused or the database
    // refused it.
    bool Apply();

    QTabWidget* Pages() const { return fPages; }
    QCheckBox* UseProxyBox() const { return fUseProxy; }
    QCheckBox* SystemProxyBox() const { return fSystemProxy; }
    QLineEdit* AddressEdit() const { return fAddress; }
    QLineEdit* PortEdit() const { return fPort; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QPushButton* ApplyButton() const { return fApply; }

    // Warnings go through this (a message box unless replaced, e.g. by tests).
    void SetMessageHandler(std::function<void(const QString& caption, const QString& text)> h)
    {
        m_message = std::move(h);
    }

protected:
    // Pages added by a derived dialog store their values here, after the proxy
    // fields were checked and before the settings row is written; false stops
    // the apply.
    virtual bool ApplyPages() { return true; }
    // Any edit: enables "Použít" (not while the fields are being filled).
    void Changed();
    void Warn(const QString& caption, const QString& text) const { m_message(caption, text); }
    TDatModule& Dat() const { return m_dm; }
    TSqlDataModule& Db() const { return m_db; }
    // Set while the dialog fills its fields: edits then are no changes.
    bool m_loading = false;

private:
    void UpdateEnabled();
    void OnSystemProxyToggled(bool on);

    TDatModule& m_dm;
    TSqlDataModule& m_db;
    QTabWidget* fPages;
    QCheckBox* fUseProxy;
    QCheckBox* fSystemProxy;
    QLineEdit* fAddress;
    QLineEdit* fPort;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QPushButton* fApply;
    std::function<void(const QString&, const QString&)> m_message;
};
