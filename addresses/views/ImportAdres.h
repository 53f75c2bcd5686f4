#pragma once
// The import window of both books.
#include "addresses/ImportDB.h"
#include "addresses/views/AddressEnv.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class TImportAdres : public QDialog
{
    Q_OBJECT
public:
    TImportAdres(const TAddressEnv& env, QWidget* parent = nullptr);
    ~TImportAdres() override;

    void Inicializace(const QString& tabulka, const QString& id);

    // As if chosen with "Vyber soubor".
    void SetSoubor(const QString& path);
    QString Soubor() const;
    // The "Import" button.
    void Importuj();
    // The duplicate question; the dialog by default.
    void SetResitel(TResitelDuplicit r);
    // How fatal messages reach the user; a warning box by default.
    void SetHlaseni(std::function<void(const QString&)> f) { m_hlaseni = std::move(f); }

    TImportOwner& Owner() { return m_owner; }
    bool Bezi() const { return m_owner.Running(); }
    QString Hodnota(int stav) const; // the label text of a status kind 1..4
    QStringList Zpravy() const;
    // Closing is refused while an import runs.
    void reject() override;

Q_SIGNALS:
    void ImportSkoncil(const TImportSouhrn& souhrn);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void vyberSoubor();
    void nastavStav(int typ, const QString& text);
    void konec();
    void povolTlacitka(bool povolit);

    TAddressEnv m_env;
    QString m_tabulka;
    TImportOwner m_owner;
    std::function<void(const QString&)> m_hlaseni;
    QLabel* lStruktura;
    QLabel* lOdesilatele;
    QLineEdit* eSoubor;
    QLabel* lPocet;
    QLabel* lDuplicit;
    QLabel* lNaimportovano;
    QLabel* lChyb;
    QProgressBar* pbPrubeh;
    QListWidget* lwZpravy;
    QPushButton* bVyber;
    QPushButton* bImport;
    QPushButton* bPrerusit;
    QPushButton* bZavrit;
};
