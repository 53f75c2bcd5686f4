#pragma once
// The recipient book: maintenance from the main window, picking for the letter forms.
#include "addresses/AddressRecords.h"
#include "addresses/AdresatiModel.h"
#include "addresses/views/AddressEnv.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;
class QMenuBar;
class QTableView;
class QAction;
class TAdresatiHlavicka;

class TBRELKAdresarAdr : public QDialog
{
    Q_OBJECT
public:
    explicit TBRELKAdresarAdr(const TAddressEnv& env, QWidget* parent = nullptr);

    // Table, its id column, caption, mode ("adrrecord" picks a recipient).
    void Inicializace(const QString& tabulka, const QString& id, const QString& kdo, const QString& akce);
    bool RezimVyberu() const { return m_vyber; }

    // 0 id, 1 osloveni .. 8 psc, 9 ISO code; empty without a selected row.
    QString GetSelectedAdrItem(quint8 Item) const;
    TAdrAdresar VybranyAdresat() const;

    // Menu actions (public so that the main window and tests can reach them).
    void Pridat();
    void Opravit();
    void Vymazat();
    void Import();
    void Hledej(const QString& text);

    TAdresatiModel& Model() { return m_model; }
    QTableView* Seznam() const { return tvSeznam; }
    QLineEdit* Hledani() const { return eHledat; }
    QMenuBar* Menu() const { return m_menu; }
    QString TextStavu() const;
    void VyberRadek(int row);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void obnov(qint64 vybratId = 0);
    void klik(const QModelIndex& i);
    void dvojklik(const QModelIndex& i);
    void nabidniVyber();
    bool uprav(qint64 id);
    void chybaZapisu(const QString& text);

    TAddressEnv m_env;
    TAdresatiModel m_model;
    QString m_tabulka = QStringLiteral("adresati");
    QString m_idSloupec = QStringLiteral("adresati_id");
    QString m_kdo = QStringLiteral("Adresáti");
    bool m_vyber = false;
    bool m_nacteno = false;
    QMenuBar* m_menu;
    QLineEdit* eHledat;
    QTableView* tvSeznam;
    TAdresatiHlavicka* m_hlavicka;
    QLabel* lStav;
    QTimer m_hledani;
    QTimer m_klik;
};
