#pragma once
// "Přehled zásilek": the user's sent letters by one filter at a time, the two
// printed overviews, and per item the clipboard text, the item's basket, its
// posting receipts, its way through the post and its cancellation.
#include "letters/PrehledFiltr.h"
#include "letters/PrehledTisk.h"
#include "letters/views/Zpravy.h"
#include "ui/views/Subform.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
class TDatModule;
class TSqlDataModule;
class TBrelkPodListek;

namespace kres::letters {
class TPrehledModel;
}
class TPrehledZahlavi;

class TBrelkPrehled : public QWidget, public TSubform
{
    Q_OBJECT
public:
    TBrelkPrehled(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TBrelkPrehled() override;

    static TBrelkPrehled* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql);

    // The filter as the fields hold it.
    kres::letters::TPrehledFiltr Filtr() const;

    // Hooks for tests; each defaults to the real dialog.
    void SetMessageHandler(TZpravaHandler h) { m_zpravy = std::move(h); }
    void SetLoginHook(std::function<void()> h) { m_prihlas = std::move(h); }
    void SetParcelStatusHook(std::function<void(const QString&)> h) { m_stavZasilky = std::move(h); }
    // Save dialog for one receipt (proposed path) and folder dialog for several (start folder); empty:
    // cancelled.
    void SetFileChooser(std::function<QString(const QString&)> h) { m_souborListku = std::move(h); }
    void SetFolderChooser(std::function<QString(const QString&)> h) { m_slozkaListku = std::move(h); }
    // Runs the download dialog; default: modally.
    void SetDownloadRunner(std::function<int(TBrelkPodListek&)> h) { m_stahovani = std::move(h); }
    // Opens a receipt with the system's program.
    void SetOpener(std::function<void(const QString&)> h) { m_otevri = std::move(h); }

    kres::letters::TPrehledModel* Model() const { return m_model; }
    QTableView* Grid() const { return m_grid; }
    QMenu* ContextMenu() const { return m_menu; }
    QDateEdit* DateFrom() const { return m_od; }
    QDateEdit* DateTo() const { return m_do; }
    QCheckBox* DateFromCheck() const { return m_odZap; }
    QCheckBox* DateToCheck() const { return m_doZap; }
    QComboBox* Category() const { return m_kategorie; }
    QLineEdit* OrderCode() const { return m_kod; }
    QLineEdit* PostingNumber() const { return m_podCislo; }
    QLineEdit* BasketNumber() const { return m_kosik; }
    QString CountText() const;
    QString StatusText() const;

    QAction* ActCopy() const { return m_actKopirovat; }
    QAction* ActBasket() const { return m_actKosik; }
    QAction* ActReceipt() const { return m_actListek; }
    QAction* ActReceipts() const { return m_actListky; }
    QAction* ActParcel() const { return m_actStav; }
    QAction* ActCancel() const { return m_actStorno; }

public Q_SLOTS:
    void RzBtnZobrazClick();
    void Tisk(kres::letters::TPrehledSablona sablona);
    // Enables the context menu's actions for the selected row (also run before the menu opens).
    void AktualizujMenu();
    void KopirovatDoSchranky();
    void ZobrazitKosik();
    void StahnoutPodaciListek();
    void StahnoutVybranePodaciListky();
    void InformaceOZasilce();
    void StornoZasilky();

private:
    void VytvorFiltr(QLayout* lay);
    void NactiKategorie();
    // Clears the other filters when one is used (the filters do not combine).
    void ZmenaDataNeboKategorie();
    void ZadaniTextu(QLineEdit* pole);
    int VybranyRadek() const;
    bool PrihlasenOnline();
    bool Zprava(TZprava druh, const QString& titulek, const QString& text);
    // Runs the download dialog; true when it ended with OK.
    bool Stahni(const QString& pathSave, const QStringList& cisla, bool* bezChyb);
    void OtevriSoubor(const QString& path);
    void ZobrazPocet();
    void ZrusRazeni();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    kres::letters::TPrehledModel* m_model = nullptr;
    bool m_meniFiltr = false;
    int m_razeniSloupec = -1;
    Qt::SortOrder m_razeniSmer = Qt::AscendingOrder;

    QCheckBox* m_odZap = nullptr;
    QCheckBox* m_doZap = nullptr;
    QDateEdit* m_od = nullptr;
    QDateEdit* m_do = nullptr;
    QComboBox* m_kategorie = nullptr;
    QLineEdit* m_kod = nullptr;
    QLineEdit* m_podCislo = nullptr;
    QLineEdit* m_kosik = nullptr;
    QPushButton* m_btnZobraz = nullptr;
    QToolButton* m_btnTisk = nullptr;
    QTableView* m_grid = nullptr;
    TPrehledZahlavi* m_zahlavi = nullptr;
    QLabel* m_pocet = nullptr;
    QLabel* m_stav = nullptr;

    QMenu* m_menu = nullptr;
    QAction* m_actKopirovat = nullptr;
    QAction* m_actKosik = nullptr;
    QAction* m_actListek = nullptr;
    QAction* m_actListky = nullptr;
    QAction* m_actStav = nullptr;
    QAction* m_actStorno = nullptr;

    TZpravaHandler m_zpravy;
    std::function<void()> m_prihlas;
    std::function<void(const QString&)> m_stavZasilky;
    std::function<QString(const QString&)> m_souborListku;
    std::function<QString(const QString&)> m_slozkaListku;
    std::function<int(TBrelkPodListek&)> m_stahovani;
    std::function<void(const QString&)> m_otevri;
};
