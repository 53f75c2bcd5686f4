#pragma once
// The recipient list as a windowed model: the ordered ids of every matching
// row are read at once (cheap), the rows themselves page by page as the view
// asks for them, so a book of any size opens and scrolls at once.
#include "addresses/AddressRecords.h"
#include "db/Sqlite.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <vector>

class TAdresatiModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Sloupec
    {
        sZaskrt,
        sId,
        sOsloveni,
        sFirma,
        sOsoba,
        sUlice,
        sCp,
        sCo,
        sObec,
        sPsc,
        sStat,
        sPocet
    };
    static constexpr int kStranka = 200;

    explicit TAdresatiModel(TDbConnection& conn, QObject* parent = nullptr);

    // Reads the ids again (search text empty: every row); false on a database
    // error, the list is then empty and PosledniChyba() tells why.
    bool Nacti(const QString& hledat = {});
    const QString& Hledat() const { return m_hledat; }
    const QString& PosledniChyba() const { return m_chyba; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    qint64 IdRadku(int row) const;
    int RadekId(qint64 id) const; // -1 when not listed
    TAdresatRadek Radek(int row) const;

    bool Zaskrtnuto(int row) const;
    void Zaskrtni(int row, bool on);
    void ZaskrtniVse(bool on);
    Qt::CheckState StavVse() const;
    // Ticked ids in list order.
    std::vector<qint64> ZaskrtnutaIds() const;

    void OdeberId(qint64 id);

    // Pages read from the database since the last Nacti (tests, diagnostics).
    int NactenychStranek() const { return m_nacteniStranek; }

Q_SIGNALS:
    void PocetZmenen(int pocet);
    void ZaskrtnutiZmeneno();

private:
    const QList<TAdresatRadek>& stranka(int page) const;

    TDbConnection& m_conn;
    QString m_hledat;
    QString m_chyba;
    std::vector<qint64> m_ids;
    std::vector<char> m_zaskrt;
    int m_pocetZaskrt = 0;
    mutable QHash<int, QList<TAdresatRadek>> m_stranky;
    mutable QList<int> m_poradi; // least recently used first
    mutable int m_nacteniStranek = 0;
};
