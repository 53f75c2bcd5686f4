#pragma once
// The sender book as a tree: senders on the top level (windowed like the
// recipient list), their logos as children read when a sender is expanded.
#include "addresses/AddressRecords.h"
#include "db/Sqlite.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <vector>

enum class TRezimOds
{
    Sprava,
    VyberAdresy,
    VyberLoga
};

class TOdesilateleModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Sloupec
    {
        sFirma,
        sOsoba,
        sUlice,
        sCp,
        sCo,
        sObec,
        sPsc,
        sPocet
    };
    static constexpr int kStranka = 200;

    TOdesilateleModel(TDbConnection& conn, const QString& logoDir, QObject* parent = nullptr);

    void SetRezim(TRezimOds r) { m_rezim = r; }
    TRezimOds Rezim() const { return m_rezim; }

    bool Nacti();
    void SetSestupne(bool sestupne);
    bool Sestupne() const { return m_sestupne; }
    const QString& PosledniChyba() const { return m_chyba; }
    int PocetOdesilatelu() const { return int(m_ids.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool JeLogo(const QModelIndex& i) const { return i.isValid() && i.internalId() != 0; }
    // The sender row of an index (a logo's own sender); empty record when none.
    TODSData Odesilatel(const QModelIndex& i) const;
    TODSData Logo(const QModelIndex& i) const; // with its thumbnail
    QModelIndex IndexOdesilatele(qint64 id) const;

    // Keeps the tree in step with a change already stored in the database.
    void PridanOdesilatel(qint64 id);
    void ZmenenOdesilatel(qint64 id);
    void OdebranOdesilatel(qint64 id);
    void PridanoLogo(const TODSData& logo);
    void OdebranoLogo(qint64 odesilatelId, qint64 logoId);

    int NactenychStranek() const { return m_nacteniStranek; }

    // The thumbnail of a logo row, read once; a null image when unreadable.
    QImage nahled(const TODSData& logo) const;

Q_SIGNALS:
    void PocetZmenen(int pocet);

private:
    const TODSData* radek(int row) const;
    void zahodStranky();
    void obnovMapu() const;
    void overLogo(qint64 odesilatelId);

    TDbConnection& m_conn;
    QString m_logoDir;
    TRezimOds m_rezim = TRezimOds::Sprava;
    bool m_sestupne = false;
    QString m_chyba;
    std::vector<qint64> m_ids;
    mutable QHash<qint64, int> m_radekId;
    mutable bool m_mapaPlatna = false;
    mutable QHash<int, QList<TODSData>> m_stranky;
    mutable QList<int> m_poradi;
    mutable int m_nacteniStranek = 0;
    QHash<qint64, QList<TODSData>> m_loga; // only senders whose logos were read
    // Senders owning a logo: the tree asks every row whether it has children
    // when it lays out, which must not read every row.
    QSet<qint64> m_sLogy;
    mutable QHash<int, QImage> m_nahledy; // by logo id; a null image when unreadable
};
