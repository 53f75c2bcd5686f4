#pragma once
// The basket: the user's letters ready to send, their prices from the server,
// deletion, and the sending run with pause, resume and stop. While it sends,
// the main window keeps the other tabs locked.
#include "core/AppTypes.h"
#include "letters/BrelkSend.h"
#include "letters/PriceBasket.h"
#include "letters/views/Zpravy.h"
#include "ui/MainTabs.h"
#include "ui/views/Subform.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QTreeView;
class TBusyIndicator;
class TDatModule;
class TKosikModel;
class TSqlDataModule;
class TZaskrtavaciZahlavi;

class TKosik : public QWidget, public TSubform
{
    Q_OBJECT
public:
    TKosik(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TKosik() override;

    static TKosik* CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql);

    // Reloads the items from the database.
    void InitBasket();

    void TabActivated() override { InitBasket(); }
    bool HasUnsentItems() const override { return fCountItem > 0; }
    void MainWindowClosing() override;

    int CountItem() const { return fCountItem; }
    TPagesState State() const { return fState; }
    TStateTaskBar StateTaskBar() const { return fStateTaskBar; }
    TPriceBasket* Price() const { return m_price; }
    TBrelkSend* BrelkSend() const { return m_send; }

    // For tests: answers the message boxes, and the login dialog (default: the real one).
    void SetMessageHandler(TZpravaHandler h) { m_zpravy = std::move(h); }
    void SetLoginHook(std::function<void()> h) { m_prihlas = std::move(h); }

    TKosikModel* Model() const { return m_model; }
    QTreeView* Tree() const { return m_tree; }
    QPushButton* PriceButton() const { return m_btnCena; }
    QToolButton* StartButton() const { return m_btnStart; }
    QToolButton* StopButton() const { return m_btnStop; }
    QPushButton* VerifyButton() const { return m_btnOverit; }
    QString TotalText() const;
    QString CountText() const;
    QString StatusText() const;

public Q_SLOTS:
    void PriceClick();
    void StartClick();
    void VerifyClick();
    void StopClick();
    void DeleteSelectedClick();
    void DeleteErroneousClick();

Q_SIGNALS:
    void fOnStateChange(TPagesStateSource source, TPagesState state);
    void fOnSwitchPage();
    void fTaskBarMaxProgress(int max);
    void fTaskBarProgress(int value);
    void fTaskBarState(int state);

private:
    bool PrihlasenOnline();
    void NovaCena();
    void ZobrazCelkem();
    void ZobrazPocet();
    void NastavStav(TPagesState s, bool ohlasit);
    void NastavTaskBar(TStateTaskBar s);
    void TlacitkoOdeslat(bool odesila);
    void SmazPolozky(const QStringList& keys);
    // Starts a sending run over `keys`; `overeni` for items of unknown outcome.
    void Spust(const QStringList& keys, bool overeni);
    void ZobrazOvereni();
    bool Zprava(TZprava druh, const QString& titulek, const QString& text);
    void InformacePlatba();

    void PriceState(int state);
    void PriceData(const QString& pair);
    void SendState(int state);
    void SendItem(const QString& key, bool ok, const QString& chyba);
    void SendFinished();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    int fCountItem = 0;
    TPriceBasket* m_price = nullptr;
    QPointer<TBrelkSend> m_send;
    TPagesState fState = pgUnlock;
    TStateTaskBar fStateTaskBar = tsbNone;
    int m_dano = 0;   // items given to the run
    int m_hotovo = 0; // of them finished or failed

    TKosikModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    TZaskrtavaciZahlavi* m_zahlavi = nullptr;
    QPushButton* m_btnCena = nullptr;
    QToolButton* m_btnStart = nullptr;
    QToolButton* m_btnStop = nullptr;
    QPushButton* m_btnSmazat = nullptr;
    QPushButton* m_btnChybne = nullptr;
    QPushButton* m_btnOverit = nullptr;
    TBusyIndicator* m_busy = nullptr;
    QLabel* m_pocet = nullptr;
    QLabel* m_celkem = nullptr;
    QLabel* m_status = nullptr;

    TZpravaHandler m_zpravy;
    std::function<void()> m_prihlas;
};
