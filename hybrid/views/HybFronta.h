#pragma once
// "Hybridní pošta - fronta": the user's hybrid mail orders, the sending run
// with live progress per order, and deleting orders.
#include "hybrid/FrontaZakazek.h"
#include "ui/views/Subform.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeView;
class TBusyIndicator;
class TDatModule;
class TSqlDataModule;
class TStavSpojeni;

class THybFronta : public QWidget, public TSubform
{
    Q_OBJECT
public:
    THybFronta(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~THybFronta() override;
    static THybFronta* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql);

    // Loads the list again unless a run goes or an upload waits paused.
    void TabActivated() override;
    void MainWindowClosing() override;

    void InitFronta();
    void StartClick();
    void StopClick();
    void SmazatOznaceneClick();
    void SmazatChybneClick();

    // Shows the login dialog; true when the user is logged in afterwards.
    void SetLoginRunner(std::function<bool(QWidget*)> run) { m_login = std::move(run); }

    TFrontaZakazek& Model() { return m_model; }
    TPagesState State() const { return m_model.State(); }
    QTreeView* Seznam() const { return m_seznam; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* StopButton() const { return m_stop; }
    QLabel* PocetLabel() const { return m_pocet; }
    TStavSpojeni* Spojeni() const { return m_spojeni; }
    TBusyIndicator* Busy() const { return m_busy; }

Q_SIGNALS:
    void TaskBarMaxProgress(int max);
    void TaskBarProgress(int value);
    void TaskBarState(int state);
    void OnStateChange();

private:
    bool Pripojeno();
    void AktualizujTlacitka();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TFrontaZakazek m_model;

    QTreeView* m_seznam = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_smazatOznacene = nullptr;
    QPushButton* m_smazatChybne = nullptr;
    TBusyIndicator* m_busy = nullptr;
    QLabel* m_pocet = nullptr;
    TStavSpojeni* m_spojeni = nullptr;
    std::function<bool(QWidget*)> m_login;
};
