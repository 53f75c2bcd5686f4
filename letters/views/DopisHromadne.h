/*
 * Declares the bulk-letter page as a QWidget that is also a TSubform. It holds one THromadnePodani
 * by value and hands it, the letter and attachment models, both drop tables and the option widgets
 * out through getters. The public Pridej, Smaz, Nastav, Vyber and PridatDoKosiku members are the
 * page's actions. Message answers, three dialogs and three address-book choices go through
 * replaceable std::function members, so tests can answer or drive them.
 */
#pragma once
// "Hromadné odeslání": many PDF letters at once, one item each, sharing the
// attachments, postage, print side, envelope, barcode, money order and
// sender; the recipient is read from each letter's window or position, or
// picked per letter from the address book.
#include "addresses/AddressRecords.h"
#include "letters/HromadnePodani.h"
#include "letters/views/Zpravy.h"
#include "ui/views/Subform.h"

#include <QModelIndex>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TBrelkNahledObalky;
class TDatModule;
class TDlgExecuteXML;
class TDopisyModel;
class TDropTable;
class TPrilohyModel;
class TSqlDataModule;
class TZaskrtavaciZahlavi;

class TDopisHromadne : public QWidget, public TSubform
{
    Q_OBJECT
public:
    TDopisHromadne(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TDopisHromadne() override;

    static TDopisHromadne* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql);

    void initTypVyplatneho();
    // Every attachment row removed.
    void ClearLSTVPDF();
    // Closing the main window only empties the attachment list; the letters and the other settings
    // are left as they are.
    void MainWindowClosing() override { ClearLSTVPDF(); }

    // What the buttons and drops do once the files are known.
    // From the dialog or a drop: the same checks either way.
    void PridejDopisy(const QStringList& paths);
    void PridejPrilohy(const QStringList& paths);
    void OdeberPrilohy();
    void SmazOznacene();
    void SmazChybne();
    void ZrusOznaceni();
    void NastavStranu(int side);
    void NastavAdrRezim(int rezim);
    void NastavOdsRezim(int rezim);
    void NastavPoukazku(bool on);
    void OtevriPoukazku();
    void VyberAdresata(int row);
    void UkazNahled(int row);
    void Seradit(int column);
    bool PridatDoKosiku();

    // Test hooks: message answers, the dialogs before they are shown, and the
    // address-book pickers.
    void SetMessageHandler(TZpravaHandler h) { m_zprava = std::move(h); }
    void SetBatchHook(std::function<void(TDlgExecuteXML&)> h) { m_batchHook = std::move(h); }
    // The money-order hook is given a plain QDialog, not a concrete dialog type, so a test can
    // only use what QDialog offers.
    void SetMoneyOrderHook(std::function<void(QDialog&)> h) { m_poukazkaHook = std::move(h); }
    void SetPreviewHook(std::function<void(TBrelkNahledObalky&)> h) { m_nahledHook = std::move(h); }
    // Each picker returns a std::optional, so it can also answer with no choice at all.
    void SetPickers(std::function<std::optional<TODSData>()> sender,
                    std::function<std::optional<QString>()> logo,
                    std::function<std::optional<TAdrAdresar>()> recipient);

    // The reference is to the member itself, not a copy. TDopisyModel reads its rows straight from
    // the dopisy list of a THromadnePodani, so changes made through here show in the table only
    // after Obnov (rows added, removed or reordered) or ObnovHodnoty (values changed).
    kres::letters::THromadnePodani& Logika() { return m_logika; }
    TDopisyModel* Model() const { return m_dopisyModel; }
    TPrilohyModel* PrilohyModel() const { return m_prilohyModel; }
    TDropTable* Dopisy() const { return m_dopisy; }
    TDropTable* Prilohy() const { return m_prilohy; }
    // The widget getters return the members as they stand; each stays nullptr unless the
    // constructor creates it.
    QComboBox* Strana() const { return cbStrana; }
    QComboBox* Adresat() const { return cbAdresat; }
    QComboBox* Odesilatel() const { return cbOdesilatel; }
    QComboBox* Kategorie() const { return cbKategorie; }
    QComboBox* Druh() const { return cbDruh; }
    QComboBox* Stat() const { return cbStat; }
    QCheckBox* PoukazkaCheck() const { return chkPoukazka; }
    QPushButton* PoukazkaButton() const { return btnPoukazka; }
    QCheckBox* C4() const { return chkC4; }
    QLineEdit* CarovyKod() const { return edtCarovyKod; }
    QLabel* Celkem() const { return lblCelkem; }

Q_SIGNALS:
    // The items went into the basket: the main window shows it.
    void fOnSwitchPage();

private:
    void PridejDopisyDialogem();
    void PridejPrilohyDialogem();
    void ObnovDopisy();
    void ObnovPrilohy();
    void OtevriEditorStrany();
    void ZmenaStatu();
    void ZmenaKategorie(const TISOStaty& stat);
    void VyberOdesilateleRezimu();
    bool NactiPozici(int typ);
    void PopisOdesilatele();
    void Varuj(const QString& text);
    const TISOStaty* VybranyStat() const;
    kres::letters::THromadnyVstup Vstup() const;
    void Vynuluj();

    // Both data modules are held by reference, so the page must not outlive the objects passed to
    // the constructor.
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    // Held by value, so the page owns the letters, attachments and settings, and any model built
    // on it must not outlive the page.
    kres::letters::THromadnePodani m_logika;
    QList<TISOStaty> fISOStaty;
    TZpravaHandler m_zprava;
    std::function<void(TDlgExecuteXML&)> m_batchHook;
    std::function<void(QDialog&)> m_poukazkaHook;
    std::function<void(TBrelkNahledObalky&)> m_nahledHook;
    std::function<std::optional<TODSData>()> m_pickSender;
    std::function<std::optional<QString>()> m_pickLogo;
    std::function<std::optional<TAdrAdresar>()> m_pickRecipient;
    // -1 is outside the model's columns 0..sdPocet-1, so it stands for no sort column yet;
    // m_razeniVzestupne keeps the direction for the current column.
    int m_razeniSloupec = -1;
    bool m_razeniVzestupne = true;

    TDropTable* m_dopisy = nullptr;
    TDopisyModel* m_dopisyModel = nullptr;
    TZaskrtavaciZahlavi* m_zahlavi = nullptr;
    TDropTable* m_prilohy = nullptr;
    TPrilohyModel* m_prilohyModel = nullptr;
    // A default QModelIndex is invalid, so it holds no cell until one is stored.
    QModelIndex m_editor;
    QComboBox* cbStrana = nullptr;
    QComboBox* cbAdresat = nullptr;
    QComboBox* cbOdesilatel = nullptr;
    QComboBox* cbKategorie = nullptr;
    QComboBox* cbDruh = nullptr;
    QComboBox* cbStat = nullptr;
    QCheckBox* chkC4 = nullptr;
    QCheckBox* chkPoukazka = nullptr;
    QPushButton* btnPoukazka = nullptr;
    QLineEdit* edtCarovyKod = nullptr;
    QLabel* lblOdesilatel = nullptr;
    QLabel* lblCelkem = nullptr;
    QLabel* lblStav = nullptr;
    QProgressBar* m_progress = nullptr;
};
