#pragma once
// "Jednorázové podání": one letter from PDF files, a typed or picked sender
// and recipient, postage, print mode, C4 envelope, barcode and an optional
// money order. "Přidat do košíku" stores the item and writes its XML.
#include "addresses/AddressRecords.h"
#include "letters/JednorazovePodani.h"
#include "letters/XMLAllProcess.h"
#include "letters/views/Zpravy.h"
#include "ui/views/Subform.h"

#include <QHash>
#include <QModelIndex>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatModule;
class TDlgExecuteXML;
class TDropTable;
class TPrilohyModel;
class TSqlDataModule;
class TVyberAdresy;

class TBrelkJednorazove : public QWidget, public TSubform
{
    Q_OBJECT
public:
    TBrelkJednorazove(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TBrelkJednorazove() override;

    static TBrelkJednorazove* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm,
                                              TSqlDataModule& sql);

    // Categories for the home country and their postage types (database 1_20 on).
    void initTypVyplatneho();
    // Every row of the file list removed.
    void ClearLSTVPDF();
    void MainWindowClosing() override { ClearLSTVPDF(); }

    // What the buttons and drops do once the files are known.
    void PridejSoubory(const QStringList& paths);
    void OdeberOznacene();
    void NastavTisk(int mode);
    void NastavPoukazku(bool on);
    void OtevriPoukazku();
    void UlozAdresata();
    void UlozOdesilatele();
    void VyberAdresata(const TAdresaPole& a);
    void VyberOdesilatele(const TAdresaPole& a);
    // "Přidat do košíku"; true when the item went into the basket.
    bool PridatDoKosiku();

    void SetMessageHandler(TZpravaHandler h) { m_zprava = std::move(h); }
    // Called with the processing dialog before it is shown (tests drive it).
    void SetBatchHook(std::function<void(TDlgExecuteXML&)> h) { m_batchHook = std::move(h); }
    // Called with the money-order dialog before it is shown.
    void SetMoneyOrderHook(std::function<void(QDialog&)> h) { m_poukazkaHook = std::move(h); }

    kres::letters::TJednorazovePodani& Logika() { return m_logika; }
    TPrilohyModel* Model() const { return m_model; }
    TDropTable* Tabulka() const { return m_tabulka; }
    QLineEdit* Pole(const QString& name) const { return m_pole.value(name); }
    QComboBox* Kategorie() const { return cbKategorie; }
    QComboBox* Druh() const { return cbDruh; }
    QComboBox* Stat() const { return cbStat; }
    QComboBox* Tisk() const { return cbTisk; }
    QCheckBox* PoukazkaCheck() const { return chkPoukazka; }
    QPushButton* PoukazkaButton() const { return btnPoukazka; }
    QCheckBox* C4() const { return chkC4; }
    QLabel* SouctyLabel() const { return lblSoucty; }
    TVyberAdresy* VyberAdr() const { return cbVyberAdr; }
    TVyberAdresy* VyberOds() const { return cbVyberOds; }
    bool Cervene(const QString& pole) const;

private:
    QLineEdit* NovePole(const QString& name, int max);
    void PridejSouboryDialogem();
    void ObnovSeznam();
    void ObnovSoucty();
    void OtevriEditorStrany();
    void ZmenaStatu();
    void ZmenaKategorie();
    void Oznac(const QString& pole, bool cervene);
    void OznacAdresu(bool odesilatel, const QList<kres::letters::TPoleAdresy>& pole);
    bool StatVybran() const;
    const TISOStaty* VybranyStat() const;
    kres::letters::TJednorazovyVstup Vstup() const;
    TAdresaPole PoleAdresata() const;
    TAdresaPole PoleOdesilatele() const;
    bool Zeptej(const QString& titulek, const QString& text);
    void Varuj(const QString& text);
    void UlozDoAdresare(TAdresar kniha);
    void Vynuluj();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    kres::letters::TJednorazovePodani m_logika;
    QList<TISOStaty> fISOStaty;
    TZpravaHandler m_zprava;
    std::function<void(TDlgExecuteXML&)> m_batchHook;
    std::function<void(QDialog&)> m_poukazkaHook;

    TDropTable* m_tabulka = nullptr;
    TPrilohyModel* m_model = nullptr;
    QModelIndex m_editor;
    QHash<QString, QLineEdit*> m_pole;
    QComboBox* cbKategorie = nullptr;
    QComboBox* cbDruh = nullptr;
    QComboBox* cbStat = nullptr;
    QComboBox* cbTisk = nullptr;
    QCheckBox* chkC4 = nullptr;
    QCheckBox* chkPoukazka = nullptr;
    QPushButton* btnPoukazka = nullptr;
    QLabel* lblSoucty = nullptr;
    QLabel* lblStav = nullptr;
    TVyberAdresy* cbVyberAdr = nullptr;
    TVyberAdresy* cbVyberOds = nullptr;
};
