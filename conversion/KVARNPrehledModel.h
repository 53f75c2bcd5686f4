#pragma once
// The conversion overview: items of kvarn_zasilky chosen by a filter, each
// with its files as child rows read when the item is first expanded,
// coloured by state and sortable by any column but the price.
#include "core/AppTypes.h"
#include "letters/Cena.h"
#include "reports/ReportDocument.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QVariantList>

#include <optional>
#include <vector>

class TDbConnection;

namespace kres::kvarn {

// One row: an item, or (the s* fields) one of its files.
struct TKVARNPrehledData
{
    TFixedText<50> pDatOdeslani;
    TFixedText<50> pDatZmeneno;
    TFixedText<30> pDmID;
    TFixedText<30> pListu;
    TFixedText<20> pPodCislo;
    TFixedText<50> pVyplatne;
    TFixedText<20> pAdrCarKod;
    TFixedText<150> pStatus_message;
    TFixedText<4> pStatus_code;
    int pIStatus_code = 20;
    TFixedText<30> pCena;
    TFixedText<50> pXMLFileName;
    TFixedText<20> pPobocka;
    quint8 pTypArchivace = 0;
    TFixedText<100> sPdfFileName;
    quint8 sPoradi = 0;
    quint8 sPocetStran = 0;
    TFixedText<12> sTyptisku;
    TFixedText<12> sKonverze;
    TFixedText<30> sPoradove_cislo_dolozky;
};

struct TKVARNPrehledFiltr
{
    std::optional<QDate> od; // "Datum od" when checked
    std::optional<QDate> po; // "Datum do" when checked
    QString dmID;
    QString podaciCislo;
    QString carKod;
};

// The query of a filter with its values as bound parameters (in order);
// false when the filter has no condition (nothing is queried then).
bool SestavDotaz(const TKVARNPrehledFiltr& f, QString& sql, QVariantList& params);
// The same filter and order with another select list ("h.rowid, ...").
bool SestavDotaz(const TKVARNPrehledFiltr& f, const QString& select, QString& sql, QVariantList& params);

// The row colour of a state code.
QColor BarvaStavu(const QString& statusCode);
inline const QColor kSvetleCervena{252, 146, 146};
inline const QColor kSvetleZelena{165, 250, 157};

// The actions a selected item allows (the context menu's enabling).
bool SkenPovolen(const TKVARNPrehledData& d);
bool StornoPovoleno(const TKVARNPrehledData& d);

// "Jednostranně" / "Oboustranně", "Bez konverze" / "S konverzí".
QString TextTisku(int typtisku);
QString TextKonverze(int konverze);

// "two cells that both read as date-times compare as dates, else numbers
// numerically, else as texts": negative, 0 or positive.
int PorovnejBunky(const QString& a, const QString& b);

// The overview is windowed: a query of the items' row ids and prices gives
// the count, the sum and the order at once; the rows themselves are read a
// page at a time as the view shows them, and a sort reads the one column it
// sorts by. An overview of any size opens at once.
class TKVARNPrehledModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        kOdeslano,
        kDmID,
        kCarKod,
        kPodCislo,
        kCena,
        kListu,
        kVyplatne,
        kStav,
        kSloupcu
    };
    static constexpr int kStranka = 200;

    explicit TKVARNPrehledModel(QObject* parent = nullptr);

    // Runs the filter's query on `conn` (kept for the pages and files) and
    // shows its rows in the query's order; false (nothing shown) when the
    // filter has no condition or the query failed (logged).
    bool Nacti(TDbConnection& conn, const TKVARNPrehledFiltr& f);
    void Vyprazdni();
    bool Otevreno() const { return m_otevreno; }
    const TKVARNPrehledFiltr& Filtr() const { return m_filtr; }

    int Pocet() const { return int(m_ids.size()); }
    kres::letters::TCena Cena() const { return m_cena; }
    // The item shown in `row`.
    TKVARNPrehledData Polozka(int row) const;
    // The item of any row (a file row gives its item); none for an invalid index.
    std::optional<TKVARNPrehledData> PolozkaIndexu(const QModelIndex& index) const;
    bool JeSoubor(const QModelIndex& index) const { return index.isValid() && index.internalId() != 0; }
    // The printed overview of every item listed, in the order shown, for the
    // period `od` - `po` (texts as the pickers show them); false when nothing
    // is listed or the rows could not be read.
    bool Tisk(const QString& od, const QString& po, kres::reports::TReportDocument& doc) const;
    // Pages read since the last Nacti (tests, diagnostics).
    int NactenychStranek() const { return m_nacteniStranek; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    // Every column but the price; the files keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct TRadek
    {
        TKVARNPrehledData d;
        kres::letters::TCena cena;
        QColor barva;
    };
    struct TSoubory
    {
        bool nacteny = false;
        QList<TKVARNPrehledData> seznam;
    };
    // The row of an item (by its place in the query's order), read with its page.
    const TRadek& Radek(qint64 polozka) const;
    QString Text(const TRadek& r, int column) const;
    int Zobrazeny(qint64 polozka) const { return m_radky[size_t(polozka)]; }
    qint64 PolozkaRadku(int row) const { return m_poradi[size_t(row)]; }

    TDbConnection* m_conn = nullptr;
    TKVARNPrehledFiltr m_filtr;
    bool m_otevreno = false;
    std::vector<qint64> m_ids;    // row ids in the query's order
    std::vector<qint64> m_poradi; // row shown -> item
    std::vector<int> m_radky;     // item -> row shown
    kres::letters::TCena m_cena;
    mutable QHash<qint64, TRadek> m_cache; // by item
    mutable int m_nacteniStranek = 0;
    QHash<qint64, TSoubory> m_soubory; // by item
    QLocale m_locale;
};

} // namespace kres::kvarn
