#pragma once
// "Hybridní pošta": the tab on which the user puts a hybrid mail order
// together (standard order, job, note, files) and stores it in the queue.
#include "hybrid/SouboryZakazky.h"
#include "ui/views/Subform.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class TBusyIndicator;
class TDatModule;
class TSqlDataModule;
class TStandZakDownload;
class TStavSpojeni;

class THybridniPosta : public QWidget, public TSubform
{
    Q_OBJECT
public:
    THybridniPosta(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~THybridniPosta() override;
    static THybridniPosta* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql);

    // The main window refreshes the standard orders whenever the tab shows.
    // While the main window is still being built (its start tab is activated
    // before it shows) no dialog may open: offline, the glyph says enough.
    void TabActivated() override { ObnovStandZak(!window()->isVisible()); }

    // Shows the login dialog; true when the user is logged in afterwards.
    void SetLoginRunner(std::function<bool(QWidget*)> run) { m_login = std::move(run); }
    // Asks for files to add (the file dialog).
    void SetFileDialogRunner(std::function<QStringList(QWidget*, const QString&)> run)
    {
        m_fileDialog = std::move(run);
    }

    void PridejSoubory(const QStringList& cesty);
    // `potichu`: no login dialog and no warning, only a fetch when online.
    void ObnovStandZak(bool potichu = false);
    // True when the order was stored.
    bool Odeslat();

    kres::hybrid::TSouboryZakazky& Soubory() { return m_soubory; }
    QComboBox* StandZak() const { return m_standZak; }
    QLineEdit* Job() const { return m_job; }
    QPlainTextEdit* Poznamka() const { return m_poznamka; }
    QTreeView* Seznam() const { return m_seznam; }
    QPushButton* PridatButton() const { return m_pridat; }
    QPushButton* OdebratButton() const { return m_odebrat; }
    QPushButton* OdeslatButton() const { return m_odeslat; }
    QToolButton* ObnovitButton() const { return m_obnovit; }
    QLabel* PocetLabel() const { return m_pocet; }
    QLabel* VelikostLabel() const { return m_velikost; }
    TStavSpojeni* Spojeni() const { return m_spojeni; }
    bool Nacita() const;

    static constexpr int kJobMax = 100;
    static constexpr int kPoznamkaMax = 500;

Q_SIGNALS:
    void onTaskBarMaxProgress(int max);
    void onTaskBarProgress(int value);
    void OnStateTaskBar(int state);
    // The standard orders were refreshed (ok) or could not be (tests, status).
    void StandZakObnoveny(bool ok);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool Pripojeno(bool potichu);
    void PridatClick();
    void AktualizujStav();
    void ZobrazNacitani(bool ano);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    kres::hybrid::TSouboryZakazky m_soubory;
    TStandZakDownload* m_download = nullptr;

    QComboBox* m_standZak = nullptr;
    QToolButton* m_obnovit = nullptr;
    QLineEdit* m_job = nullptr;
    QPlainTextEdit* m_poznamka = nullptr;
    QTreeView* m_seznam = nullptr;
    QPushButton* m_pridat = nullptr;
    QPushButton* m_odebrat = nullptr;
    QPushButton* m_odeslat = nullptr;
    QLabel* m_pocet = nullptr;
    QLabel* m_velikost = nullptr;
    TStavSpojeni* m_spojeni = nullptr;
    QFrame* m_nacitani = nullptr;
    TBusyIndicator* m_busy = nullptr;

    std::function<bool(QWidget*)> m_login;
    std::function<QStringList(QWidget*, const QString&)> m_fileDialog;
};
