#pragma once
// The overview of sent letters as a windowed model: the ordered row ids of
// every listed item are read at once, the rows page by page as the grid asks
// for them, so a user with years of letters sees the first page at once.
#include "letters/Cena.h"
#include "letters/PrehledData.h"
#include "letters/PrehledFiltr.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class TDbConnection;

namespace kres::letters {

class TPrehledModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Sloupec
    {
        sDatPodani,
        sDatOdeslani,
        sIdKosik,
        sKodZasilky,
        sPodCislo,
        sCena,
        sListu,
        sVyplatne,
        sPosta,
        sPocet
    };
    static constexpr int kStranka = 200;

    explicit TPrehledModel(TDbConnection& conn, QObject* parent = nullptr);

    // Lists the items of `podminka`, newest sent first; false on a database
    // error (the list is then empty and PosledniChyba tells why). An empty
    // condition lists nothing.
    bool Nacti(const TPrehledPodminka& podminka);
    void Vyprazdni();
    // A query has listed items (possibly none); printing needs one.
    bool Nacteno() const { return !m_podminka.prazdna; }
    const QString& PosledniChyba() const { return m_chyba; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // By the column's text; the posting-number column does not sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    TPrehledData Radek(int row) const;
    // Every listed row in grid order (the printed overviews).
    QList<TPrehledData> VsechnyRadky() const;
    // Sum of the prices of every listed row.
    TCena CenaCelkem() const;

    // A cancelled row turns red at once, whatever the database write did.
    void NastavKod(int row, int kod);

    bool Zaskrtavaci(int row) const;
    bool Zaskrtnuto(int row) const;
    void Zaskrtni(int row, bool on);
    void ZaskrtniVse(bool on);
    Qt::CheckState StavVse() const;
    int PocetZaskrtnutych() const { return m_pocetZaskrt; }
    // Posting numbers of the ticked rows in grid order.
    QStringList ZaskrtnutaCisla() const;

    int NactenychStranek() const { return m_nacteniStranek; }

Q_SIGNALS:
    void PocetZmenen(int pocet);
    void ZaskrtnutiZmeneno();

private:
    bool NactiIds();
    const QList<TPrehledData>& Stranka(int page) const;
    void ZahodStranky();

    TDbConnection& m_conn;
    TPrehledPodminka m_podminka;
    int m_sloupec = -1; // sorted column, -1: newest sent first
    Qt::SortOrder m_poradi = Qt::AscendingOrder;
    QString m_chyba;
    std::vector<qint64> m_ids;
    std::vector<char> m_lze;    // row carries a check box
    std::vector<char> m_zaskrt; // row is ticked
    int m_pocetZaskrt = 0;
    QHash<qint64, int> m_kody; // codes changed since the rows were read
    mutable QHash<int, QList<TPrehledData>> m_stranky;
    mutable QList<int> m_lru; // least recently used first
    mutable int m_nacteniStranek = 0;
};

} // namespace kres::letters
