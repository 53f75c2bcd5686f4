#pragma once
// The hybrid order queue of the logged-in user: the orders from the
// database as a tree (orders, their files), the tick boxes that choose what
// to send, the sending run that uploads the ticked orders one after another,
// and what each upload writes back into `zakazka`.
#include "core/AppTypes.h"
#include "hybrid/FrontaData.h"
#include "hybrid/HybridFronta.h"

#include <QAbstractItemModel>
#include <QList>

class TDatModule;
class TSqlDataModule;
class THybridApi;

class TFrontaZakazek : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        sZaskrt,
        sKodObj,
        sStandZak,
        sJob,
        sSouboru,
        sVlozeno,
        sPrijato,
        sStav,
        sPocet
    };
    enum TZaskrt
    {
        zBezBoxu,
        zNezaskrtnuto,
        zZaskrtnuto,
        zProbiha // ticked and disabled: its upload runs
    };
    // What the start button did.
    enum TStart
    {
        stNic,
        stSpusteno,
        stPozastaveno,
        stPokracuje
    };
    static constexpr int kNejvyse = 1000;

    TFrontaZakazek(TDatModule& dm, TSqlDataModule& sql, QObject* parent = nullptr);
    ~TFrontaZakazek() override;

    // (Re)loads the user's orders; false with PosledniChyba() on a database error.
    bool InitFronta();
    const QString& PosledniChyba() const { return m_chyba; }
    bool Nacteno() const { return m_nacteno; }

    int PocetZakazek() const { return int(m_radky.size()); }
    const TFrontaData& Zakazka(int row) const;
    TZaskrt Zaskrtnuti(int row) const;
    int RadekZakazky(const QString& zakazkaId) const; // -1 when not listed
    void Zaskrtni(int row, bool on);
    void ZaskrtniVse(bool on);
    Qt::CheckState StavVse() const;
    // Orders with `stav` 0 among the rows.
    int CountItem() const { return fCountItem; }

    // Start button: starts the run with the first ticked order, or pauses or
    // resumes the upload that runs.
    TStart Spust();
    // Stop button (after the user confirmed): stops every ticked upload.
    void Ukonci();
    // A run is going or an upload is started or paused: the list stays.
    bool Bezi() const;
    TPagesState State() const { return fState; }
    bool BusyAnimace() const { return m_busy; }

    // Deletes the ticked orders, or those with an error code; rows whose
    // deletion failed stay. The number of failures.
    int SmazOznacene();
    int SmazChybne();

    THybridFronta& HybridFronta() { return m_fronta; }

    // Texts of the status column.
    static QString VelikostText(qint64 n);
    static QString ProcentaText(qint64 hotovo, qint64 celkem);
    static QString TextPrubehu(const QString& label, const QString& component, qint64 celkem, qint64 hotovo);
    static QString DatumText(const QDateTime& dt);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    void StateChange();
    void TaskBarMaxProgress(int max);
    void TaskBarProgress(int value);
    void TaskBarState(int state);
    void CountChanged(int count);
    void BusyChanged(bool running);
    // A result could not be written: the text for an error box.
    void WriteError(const QString& text);
    void CheckChanged();

private:
    struct TRadek
    {
        TFrontaData d;
        TZaskrt zaskrt = zBezBoxu;
    };

    TRadek* RadekPolozky(THybridApi* item) const;
    QModelIndex IndexRadku(const TRadek* r, int column = 0) const;
    void ZmenaRadku(const TRadek* r);
    TRadek* PrvniZaskrtnuty() const;
    void SpustRadek(TRadek* r);
    void Odemkni();
    void Prepocitej();
    bool ZapisVysledek(const TFrontaData& d);
    int Smaz(const std::function<bool(const TRadek&)>& vybrat);
    QString Text(const TRadek& r, int column) const;

    void OnItemState(THybridApi* item);
    void OnItemProgress(THybridApi* item);
    void OnItemLabel(THybridApi* item);
    void OnItemFinished(THybridApi* item);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    THybridFronta m_fronta;
    QList<TRadek*> m_radky; // DataList, in list order
    QString m_chyba;
    bool m_nacteno = false;
    int fCountItem = 0;
    TPagesState fState = pgUnlock;
    bool StopZak = false;
    int CelkemOds = 0;
    int CelkemAkt = 0;
    bool m_busy = false;
};
