#pragma once
// "Detail zásilky - <dmID>": everything stored about one conversion item —
// addresses, postage, state, its state history, files and downloaded scans.
#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class TDatModule;
class TSqlDataModule;

class TKVARNDetailZas : public QDialog
{
    Q_OBJECT
public:
    TKVARNDetailZas(TDatModule& dm, TSqlDataModule& sql, const QString& xmlsoubor, const QString& dmID,
                    QWidget* parent = nullptr);

    static void Execute(TDatModule& dm, TSqlDataModule& sql, const QString& xmlsoubor, const QString& dmID,
                        QWidget* parent = nullptr);

    // The value label of a column ("odsfirma", "cena", "stat", ...).
    QLabel* Hodnota(const QString& name) const { return m_hodnoty.value(name); }
    QTableWidget* Historie() const { return m_historie; }
    QTableWidget* Soubory() const { return m_soubory; }
    QTableWidget* Skeny() const { return m_skeny; }
    QPushButton* ZobrazitSken() const { return m_btnSken; }
    QMenu* Menu() const { return m_menu; }
    // How "Zobrazit sken" opens a scan (the scan view by default): dmID, office, path.
    void SetScanOpener(std::function<void(const QString&, const QString&, const QString&)> f)
    {
        m_otevriSken = std::move(f);
    }
    // Copies the text of a value label, as its menu does.
    void Kopiruj(QLabel* label);

private:
    QLabel* Pridej(class QFormLayout* form, const QString& caption, const QString& name);
    void Nacti(const QString& xmlsoubor);
    void NactiHistorii();
    void NactiSoubory(const QString& xmlsoubor);
    void NactiSkeny();
    void ZobrazSken();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    QString m_dmID;
    QString m_pobocka;
    QHash<QString, QLabel*> m_hodnoty;
    QTableWidget* m_historie;
    QTableWidget* m_soubory;
    QTableWidget* m_skeny;
    QPushButton* m_btnSken;
    QMenu* m_menu;
    QLabel* m_menuLabel = nullptr;
    std::function<void(const QString&, const QString&, const QString&)> m_otevriSken;
};
