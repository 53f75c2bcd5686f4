#pragma once
// "TESSK přehled": the conversion items of a period or of one identifier,
// posting number or barcode, with their files, coloured by state; per item
// the detail, the scan, the parcel's way through the post, a synchronisation
// and the cancellation.
#include "conversion/KVARNPrehledModel.h"
#include "ui/views/Subform.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class TDatModule;
class TSqlDataModule;

namespace kres::kvarn {
class TKvarnPozadavek;
class TSynchDataModule;
} // namespace kres::kvarn

class TKVARNPrehled : public QWidget, public TSubform
{
    Q_OBJECT
public:
    // `synch` may be null (no synchronisation in this run).
    TKVARNPrehled(TDatModule& dm, TSqlDataModule& sql, kres::kvarn::TSynchDataModule* synch,
                  QWidget* parent = nullptr);
    ~TKVARNPrehled() override;

    static TKVARNPrehled* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql,
                                          kres::kvarn::TSynchDataModule* synch);

    // "Zobraz přehled".
    void ZobrazPrehled();
    // Enables the menu's items for the current row, as when it opens.
    void PovolMenu();

    // The actions on the current row.
    void DetailZasilky();
    void SkenSVyhodnocenim();
    void InformaceOZasilce();
    void SynchronizaceZasilky();
    void StornoZasilky();

    kres::kvarn::TKVARNPrehledModel* Model() const { return m_model; }
    QTreeView* Strom() const { return m_strom; }
    QMenu* Menu() const { return m_menu; }
    QAction* AkceDetail() const { return m_aDetail; }
    QAction* AkceSken() const { return m_aSken; }
    QAction* AkceInformace() const { return m_aInformace; }
    QAction* AkceSynchronizace() const { return m_aSynch; }
    QAction* AkceStorno() const { return m_aStorno; }
    QCheckBox* DatumOdZapnuto() const { return m_chkOd; }
    QCheckBox* DatumDoZapnuto() const { return m_chkDo; }
    QDateEdit* DatumOd() const { return m_od; }
    QDateEdit* DatumDo() const { return m_do; }
    QLineEdit* PoleDmID() const { return m_dmID; }
    QLineEdit* PolePodaciCislo() const { return m_podCislo; }
    QLineEdit* PoleCarKod() const { return m_carKod; }
    QLabel* StavovyRadek() const { return m_stav; }
    QPushButton* TiskButton() const { return m_btnTisk; }
    bool Stornuje() const;
    // Shows the printed overview of the listed items (when a query ran).
    void Tisk();
    // Selects the item shown in `row`.
    void VyberRadek(int row);

    // Tests answer or watch the dialogs.
    void SetMessageHook(std::function<void(const QString& title, const QString& text)> h)
    {
        m_zpravaHook = std::move(h);
    }
    void SetLoginHook(std::function<void()> h) { m_prihlas = std::move(h); }
    void SetDetailOpener(std::function<void(const QString& xml, const QString& dmID)> f)
    {
        m_detail = std::move(f);
    }
    void SetScanOpener(std::function<void(const QString& dmID, const QString& office, const QString& file)> f)
    {
        m_sken = std::move(f);
    }
    void SetParcelOpener(std::function<void(const QString& podaciCislo)> f) { m_zasilka = std::move(f); }

Q_SIGNALS:
    // A cancellation ended (after its message).
    void StornoSkoncilo(bool zruseno);

private:
    std::optional<kres::kvarn::TKVARNPrehledData> Vybrana() const;
    bool PrihlasenOnline();
    void Zprava(const QString& title, const QString& text, int icon);
    void HlavickaKlik(int column);
    void PoStornu();
    void SyncUdalost(qint64 taskId, int stage);
    void ObnovStav();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    kres::kvarn::TSynchDataModule* m_synch;
    kres::kvarn::TKVARNPrehledModel* m_model;
    kres::kvarn::TKvarnPozadavek* m_storno;
    struct TStornoVysledek
    {
        bool zruseno = false;
        QString text;
    };
    std::shared_ptr<TStornoVysledek> m_stornoVysledek;
    QSet<qint64> m_synchUlohy;
    int m_sortSloupec = -1;
    Qt::SortOrder m_sortSmer = Qt::AscendingOrder;

    QCheckBox* m_chkOd;
    QCheckBox* m_chkDo;
    QDateEdit* m_od;
    QDateEdit* m_do;
    QLineEdit* m_dmID;
    QLineEdit* m_podCislo;
    QLineEdit* m_carKod;
    QPushButton* m_btnZobraz;
    QPushButton* m_btnTisk;
    QTreeView* m_strom;
    QLabel* m_stav;
    QMenu* m_menu;
    QAction* m_aDetail;
    QAction* m_aSken;
    QAction* m_aInformace;
    QAction* m_aSynch;
    QAction* m_aStorno;

    std::function<void(const QString&, const QString&)> m_zpravaHook;
    std::function<void()> m_prihlas;
    std::function<void(const QString&, const QString&)> m_detail;
    std::function<void(const QString&, const QString&, const QString&)> m_sken;
    std::function<void(const QString&)> m_zasilka;
};
