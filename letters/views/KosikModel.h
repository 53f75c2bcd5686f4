#pragma once
// The basket's tree: one checkable row per item, its files as child rows
// read from the database only when the row is first expanded.
#include "letters/KosikPolozky.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

#include <optional>

class TDbConnection;

class TKosikModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        skVyber,
        skPdf,
        skXml,
        skListu,
        skObalka,
        skCena,
        skTyp,
        skVlozeno,
        skChyba,
        skPocet
    };

    explicit TKosikModel(TDbConnection& conn, QObject* parent = nullptr);

    void Nastav(QList<kres::letters::TKosikData> polozky);
    const QList<kres::letters::TKosikData>& Polozky() const { return m_polozky; }
    int Pocet() const { return int(m_polozky.size()); }
    // Row of an item key; -1 when it is not listed.
    int Radek(const QString& key) const { return m_radky.value(key.trimmed(), -1); }
    QModelIndex IndexPolozky(const QString& key, int sloupec = 0) const;

    void Odeber(const QString& key);
    void NastavCenu(const QString& key, const QString& cena);
    void NastavChybu(const QString& key, const QString& chyba);

    bool Zaskrtnuto(int radek) const { return m_zaskrtnute.value(radek); }
    QStringList Zaskrtnute() const;
    void ZaskrtniVse(bool v);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // By the shown text, case-insensitively in the user's locale.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QString Text(int radek, int sloupec) const;

private:
    void Preindexuj();
    int RadekRodice(const QModelIndex& child) const { return m_radekId.value(child.internalId(), -1); }

    TDbConnection& m_conn;
    QList<kres::letters::TKosikData> m_polozky;
    QList<std::optional<QStringList>> m_soubory; // loaded on first expansion
    QList<bool> m_zaskrtnute;
    // Child rows point at their item by its id, which stays when rows move.
    QList<quintptr> m_id;
    quintptr m_dalsiId = 1;
    QHash<QString, int> m_radky;
    QHash<quintptr, int> m_radekId;
};
