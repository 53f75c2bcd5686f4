#pragma once
// "TESSK": one bulk conversion submission — sender, recipient, postage,
// printing, conversion, archive type, designations and up to 100 PDF files —
// saved as an XML file the user keeps ("Uložit XML soubor") or sent to the
// operator ("Odeslat").
#include "addresses/AddressRecords.h"
#include "conversion/FormField.h"
#include "conversion/Kontroly.h"
#include "conversion/KvarnOdeslani.h"
#include "conversion/PrilohyModel.h"
#include "ui/views/Subform.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TBusyIndicator;
class TDatModule;
class TSqlDataModule;

class TKVARNPodani : public QWidget, public TSubform
{
    Q_OBJECT
public:
    TKVARNPodani(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TKVARNPodani() override;

    static TKVARNPodani* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql);

    // Domestic categories and their postage types (database 1_20 and newer).
    void initTypVyplatneho();
    // Removes every file row.
    void ClearLSTVPDF();
    // The message dialog with the program's caption; `animation` switches the busy indicator.
    int ShowMsgBox(const QString& text, int icon, bool animation, const QString& nadpis = QString());
    void ResetRecipient();

    // The buttons' work.
    void PridejSoubory(const QStringList& paths);
    void OdeberOznacene();
    void SmazatVse();
    void btnGenXMLClick();
    void btnOdeslatClick();
    void UlozAdresata();
    void UlozOdesilatele();

    void MainWindowClosing() override;

    // Tests answer the dialogs: messages (returns the button) and the save path.
    struct TZpravaDialogu
    {
        QString nadpis;
        QString text;
        int ikona = 0;
        bool dotaz = false;
    };
    void SetMessageHook(std::function<int(const TZpravaDialogu&)> h) { m_zpravaHook = std::move(h); }
    void SetSaveDialog(std::function<QString(const QString& proposed)> h) { m_ulozitDialog = std::move(h); }

    kres::kvarn::TPrilohyModel* Model() const { return m_model; }
    QTableView* Tabulka() const { return m_tabulka; }
    QLineEdit* Pole(const QString& name) const { return m_pole.value(name); }
    QComboBox* Stat() const { return rzcbISO; }
    QComboBox* Kategorie() const { return cbKategorie; }
    QComboBox* Druh() const { return cbDruh; }
    QComboBox* TiskFormulare() const { return cbTisk; }
    QComboBox* KonverzeFormulare() const { return cbKonverze; }
    QComboBox* Archivace() const { return cbArchivace; }
    QPushButton* OdeslatButton() const { return btnOdeslat; }
    QLabel* ListyLabel() const { return lblListu; }
    QLabel* StranyLabel() const { return lblStran; }
    QLabel* SouboryLabel() const { return lblSouboru; }
    QLabel* VelikostLabel() const { return lblVelikost; }
    TBusyIndicator* Indikator() const { return m_busy; }
    // The row's selectors ("strana_N", "stranakonv_N"), shown over the current row.
    QComboBox* VyberTisku(int row) const;
    QComboBox* VyberKonverze(int row) const;
    bool Cervene(const QString& pole) const;
    bool Odesila() const { return m_odeslani->Running(); }
    // What the form would send now, with the values of its inputs.
    kres::kvarn::TPodani Podani(int typZalozeni);

Q_SIGNALS:
    // A send ended (after its message was shown).
    void OdeslaniSkoncilo(const kres::kvarn::TVysledekOdeslani& v);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLineEdit* NovePole(const QString& name, int max = 100);
    QWidget* SkupinaOdesilatel();
    QWidget* SkupinaAdresat();
    QWidget* SkupinaZasilka();
    QWidget* SkupinaSoubory();
    void NactiStaty();
    void NactiAdresare();
    void ZmenaStatu();
    void ZmenaKategorie();
    void ZmenaVyplatneho();
    void ObnovSoucty();
    void UmistiVybery();
    void VytvorVybery(int first, int last);
    void ZrusVybery();
    void NastavVolnostVyberu();
    const TTypVyplatneho* Vyplatne() const;
    const TISOStaty* VybranyStat() const;
    kres::kvarn::TAdresaVstup Adresa(kres::kvarn::TDruhAdresy druh) const;
    bool Zkontroluj(const kres::kvarn::TKontrola& k);
    bool CheckSubmission();
    void Oznac(const QString& pole, bool cervene);
    QHash<QString, QString> Vstupy() const;
    void PridejSouboryDialogem();
    void UlozDoAdresare(TAdresar kniha);
    void PoOdeslani(const kres::kvarn::TVysledekOdeslani& v);
    void VyberAdresata(int index);
    void VyberOdesilatele(int index);
    int Zprava(const TZpravaDialogu& z);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    kres::kvarn::TPrilohyModel* m_model = nullptr;
    kres::kvarn::TKvarnOdeslani* m_odeslani = nullptr;
    QList<TISOStaty> fISOStaty;
    QList<TAdresaPole> m_adresati;
    QList<TAdresaPole> m_odesilatele;
    std::function<int(const TZpravaDialogu&)> m_zpravaHook;
    std::function<QString(const QString&)> m_ulozitDialog;
    struct TVybery
    {
        QPointer<QComboBox> tisk;
        QPointer<QComboBox> konverze;
    };
    QHash<int, TVybery> m_vybery; // by the row's running number
    int m_zobrazenyRadek = -1;

    QHash<QString, QLineEdit*> m_pole;
    QTableView* m_tabulka = nullptr;
    QComboBox* rzcbISO = nullptr;
    QComboBox* cbKategorie = nullptr;
    QComboBox* cbDruh = nullptr;
    QComboBox* cbTisk = nullptr;
    QComboBox* cbKonverze = nullptr;
    QComboBox* cbArchivace = nullptr;
    QComboBox* cbAdresati = nullptr;
    QComboBox* cbOdesilatele = nullptr;
    QCheckBox* chckC4 = nullptr;
    QPushButton* btnOdeslat = nullptr;
    QPushButton* btnGenXML = nullptr;
    QLabel* lblSouboru = nullptr;
    QLabel* lblVelikost = nullptr;
    QLabel* lblListu = nullptr;
    QLabel* lblStran = nullptr;
    QLabel* lblStav = nullptr;
    TBusyIndicator* m_busy = nullptr;
};
