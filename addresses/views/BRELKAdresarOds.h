#pragma once
// The sender book with its logos: maintenance, picking a sender, picking a logo.
#include "addresses/AddressRecords.h"
#include "addresses/OdesilateleModel.h"
#include "addresses/views/AddressEnv.h"

#include <QDialog>

#include <functional>

class QLabel;
class QMenuBar;
class QTreeView;

class TBRELKAdresarOds : public QDialog
{
    Q_OBJECT
public:
    explicit TBRELKAdresarOds(const TAddressEnv& env, QWidget* parent = nullptr);

    // Picking modes; set before the window is shown.
    void oVyberAdresy(bool on);
    void oVyberLoga(bool on);
    QString oLogoSoubor() const { return m_logoSoubor; }
    TODSData oODSData() const { return m_odsData; }

    void PridatOdesilatele();
    void PridatLogo();
    void Opravit();
    void Vymazat();
    void Import();
    void PrepniRazeni();

    // How "Přidat logo" asks for the file (a file dialog by default).
    void SetVyberSouboru(std::function<QString()> f) { m_vyberSouboru = std::move(f); }

    TOdesilateleModel& Model() { return m_model; }
    QTreeView* Strom() const { return tvStrom; }
    QMenuBar* Menu() const { return m_menu; }
    QString TextStavu() const;
    // Double click on a row, as the user does it.
    void Dvojklik(const QModelIndex& i);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void nacti();
    void rozbal(const QModelIndex& i);
    void chyba(const QString& titulek, const QString& text);
    QList<QPersistentModelIndex> vybraneRadky() const;

    TAddressEnv m_env;
    TOdesilateleModel m_model;
    bool m_nacteno = false;
    QString m_logoSoubor;
    TODSData m_odsData;
    std::function<QString()> m_vyberSouboru;
    QMenuBar* m_menu;
    QTreeView* tvStrom;
    QLabel* lStav;
    QLabel* m_nahled = nullptr;
};
