/*
 * Presents the overview as a table model that reads only ordered row ids at first. NactiIds runs
 * one query for the rowid of each listed item and whether its posting number has 13 characters.
 * Stranka then loads pages of kStranka rows by rowid when they are asked for, and caches them with
 * least-recently-used eviction. Ticks live in m_zaskrt, which is indexed like m_ids and m_lze.
 * m_kody keeps codes set by NastavKod, keyed by rowid, so reloaded pages still show them. Nacti
 * and sort reset the model and rebuild the ids.
 */
#include "letters/PrehledModel.h"

#include "core/Logging.h"
#include "db/Sqlite.h"

#include <QColor>
#include <QLocale>

namespace kres::letters {
namespace {

// At most 64 × 200 = 12800 rows are kept in memory.
constexpr int kMaxStranek = 64;
// Returned by reference for a page past the end, so it must outlive every call.
const QList<TPrehledData> kPrazdna;

// What each column sorts by: its text, except the numbers of price and sheets.
QString RazeniSloupce(int sloupec)
{
    switch (sloupec) {
    case TPrehledModel::sDatPodani:
        return QStringLiteral("COALESCE(velmora.datum_podani,'') COLLATE NOCASE");
    case TPrehledModel::sDatOdeslani:
        return QStringLiteral("COALESCE(velmora.odeslano,'') COLLATE NOCASE");
    case TPrehledModel::sIdKosik:
        return QStringLiteral("COALESCE(velmora.id_kosik,'') COLLATE NOCASE");
    case TPrehledModel::sKodZasilky:
        return QStringLiteral("COALESCE(velmora.kodpodzak,'') COLLATE NOCASE");
    case TPrehledModel::sCena:
        return QStringLiteral("COALESCE(velmora.cena_celkem,0)");
    case TPrehledModel::sListu:
        // Sorts by sheet count, then by page count. %1 takes the direction so both keys run the
        // same way: DESC gives "COALESCE(velmora.plistu,0) DESC,COALESCE(velmora.pstran,0) DESC".
        return QStringLiteral("COALESCE(velmora.plistu,0) %1,COALESCE(velmora.pstran,0)");
    case TPrehledModel::sVyplatne:
        return QStringLiteral("COALESCE(typvyplatneho.popis,'') COLLATE NOCASE");
    case TPrehledModel::sPosta:
        return QStringLiteral("COALESCE(velmora.podaci_posta,'') COLLATE NOCASE");
    default:
        return {};
    }
}

} // namespace

// The connection is held by reference, so it must outlive the model.
TPrehledModel::TPrehledModel(TDbConnection& conn, QObject* parent) : QAbstractTableModel(parent), m_conn(conn)
{
}

void TPrehledModel::ZahodStranky()
{
    // Both are cleared together, so that m_lru lists exactly the cached pages.
    m_stranky.clear();
    m_lru.clear();
}

bool TPrehledModel::Nacti(const TPrehledPodminka& podminka)
{
    // All state changes inside the reset. The order returns to newest sent first, code overrides
    // are dropped and the page-load counter starts again.
    beginResetModel();
    m_podminka = podminka;
    m_sloupec = -1;
    m_poradi = Qt::AscendingOrder;
    m_kody.clear();
    m_nacteniStranek = 0;
    const bool ok = NactiIds();
    // One cleared tick per id; after an error there are no ids and no ticks.
    m_zaskrt.assign(m_ids.size(), 0);
    m_pocetZaskrt = 0;
    endResetModel();
    Q_EMIT PocetZmenen(int(m_ids.size()));
    Q_EMIT ZaskrtnutiZmeneno();
    return ok;
}

void TPrehledModel::Vyprazdni()
{
    // A default condition has prazdna set, so the model ends empty without a query.
    Nacti(TPrehledPodminka());
}

bool TPrehledModel::NactiIds()
{
    ZahodStranky();
    m_ids.clear();
    m_lze.clear();
    m_chyba.clear();
    // The sorted column is kept, but there are no ids and Nacteno reports false.
    if (m_podminka.prazdna)
        return true;
    QString order;
    if (m_sloupec < 0) {
        order = QStringLiteral("velmora.odeslano DESC,velmora.rowid DESC");
    } else {
        const QString smer = m_poradi == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
        QString r = RazeniSloupce(m_sloupec);
        // Only the sheets expression holds %1.
        if (r.contains(QLatin1String("%1")))
            r = r.arg(smer);
        // rowid in the same direction breaks ties, so equal keys keep a fixed order between
        // queries. sCena descending gives "COALESCE(velmora.cena_celkem,0) DESC,velmora.rowid
        // DESC".
        order = r + u' ' + smer + QStringLiteral(",velmora.rowid ") + smer;
    }
    // The join is needed only to sort by the postage description, because every condition term
    // names velmora columns.
    const QString from = m_sloupec == sVyplatne ? PrehledFrom() : QStringLiteral("FROM velmora");
    try {
        // The second column is 1 only for a 13-character posting number, the same test as
        // MaPodaciListek. Any other result leaves the row without a check box.
        TDbStatement st(m_conn, QStringLiteral("SELECT velmora.rowid,length(velmora.podcislo) = 13 ") + from +
                                    u' ' + m_podminka.where + QStringLiteral(" ORDER BY ") + order);
        for (auto it = m_podminka.params.cbegin(); it != m_podminka.params.cend(); ++it)
            st.Bind(it.key(), it.value());
        while (st.Step()) {
            m_ids.push_back(st.Int(0));
            m_lze.push_back(st.Int(1) == 1 ? 1 : 0);
        }
    } catch (const TDbError& e) {
        // After an error no rows are shown, and m_chyba holds the message for PosledniChyba.
        m_ids.clear();
        m_lze.clear();
        m_chyba = e.Message();
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Přehled zásilek: ") + e.Message());
        return false;
    }
    return true;
}

void TPrehledModel::sort(int column, Qt::SortOrder order)
{
    // Columns out of range, the posting-number column and an empty model leave the order as it is.
    if (column < 0 || column >= sPocet || column == sPodCislo || m_podminka.prazdna)
        return;
    // Ticks follow their rows through the new order.
    QHash<qint64, char> zaskrt;
    // Ticked rowids are collected before the reload, because row indices change with the order.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_zaskrt[i])
            zaskrt.insert(m_ids[i], 1);
    beginResetModel();
    m_sloupec = column;
    m_poradi = order;
    NactiIds();
    // Ticks are put back by rowid; an item no longer listed loses its tick. m_kody is not cleared,
    // so changed codes survive a new order.
    m_zaskrt.assign(m_ids.size(), 0);
    m_pocetZaskrt = 0;
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (zaskrt.contains(m_ids[i])) {
            m_zaskrt[i] = 1;
            ++m_pocetZaskrt;
        }
    endResetModel();
    Q_EMIT PocetZmenen(int(m_ids.size()));
    Q_EMIT ZaskrtnutiZmeneno();
}

int TPrehledModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int TPrehledModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sPocet;
}

const QList<TPrehledData>& TPrehledModel::Stranka(int page) const
{
    // The cache is mutable because the grid reads it through const methods. A hit moves the page
    // to the end of m_lru unless it is already last.
    auto it = m_stranky.find(page);
    if (it != m_stranky.end()) {
        if (m_lru.last() != page) {
            m_lru.removeOne(page);
            m_lru.append(page);
        }
        return *it;
    }
    // With 450 ids, page 2 covers rows 400 to 449, so 50 rows.
    const size_t from = size_t(page) * kStranka;
    // A page past the end is not cached.
    if (from >= m_ids.size())
        return kPrazdna;
    const size_t to = std::min(m_ids.size(), from + kStranka);
    // The list is filled with default rows, so an id the query does not return stays a default
    // row. Its code 0 counts as cancelled in Stornovana.
    QList<TPrehledData> rows(qsizetype(to - from));
    try {
        QString mista;
        for (size_t i = from; i < to; ++i)
            mista += i == from ? QStringLiteral("?") : QStringLiteral(",?");
        // rowid comes after the 13 columns of PrehledSelect, as column 13. IN returns rows in no
        // set order, so pozice places each row by its rowid.
        TDbStatement st(m_conn, PrehledSelect() + QStringLiteral(",velmora.rowid ") + PrehledFrom() +
                                    QStringLiteral(" WHERE velmora.rowid IN (") + mista + u')');
        QHash<qint64, int> pozice;
        for (size_t i = from; i < to; ++i) {
            st.Bind(int(i - from) + 1, m_ids[i]);
            pozice.insert(m_ids[i], int(i - from));
        }
        while (st.Step()) {
            const auto p = pozice.constFind(st.Int(13));
            if (p != pozice.cend())
                rows[*p] = PrehledRadek(st);
        }
    } catch (const TDbError& e) {
        // Kept empty so that a broken page is not read again on every paint.
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Stránka přehledu zásilek: ") + e.Message());
    }
    // Codes set by NastavKod override the ones read, even when the query failed.
    for (size_t i = from; i < to; ++i) {
        const auto k = m_kody.constFind(m_ids[i]);
        if (k != m_kody.cend())
            rows[qsizetype(i - from)].pCodeError = *k;
    }
    ++m_nacteniStranek;
    // When 64 pages are cached, the least recently used one is dropped before the new one goes in.
    if (m_stranky.size() >= kMaxStranek && !m_lru.isEmpty())
        m_stranky.remove(m_lru.takeFirst());
    m_lru.append(page);
    // The reference points into m_stranky. A later Stranka call can insert into it or evict from
    // it, so callers use or copy the result before calling again.
    return *m_stranky.insert(page, rows);
}

TPrehledData TPrehledModel::Radek(int row) const
{
    if (row < 0 || size_t(row) >= m_ids.size())
        return {};
    // Row 450 is page 2, index 50.
    const QList<TPrehledData>& s = Stranka(row / kStranka);
    const int i = row % kStranka;
    return i < s.size() ? s.at(i) : TPrehledData{};
}

QList<TPrehledData> TPrehledModel::VsechnyRadky() const
{
    QList<TPrehledData> out;
    out.reserve(qsizetype(m_ids.size()));
    // Loads every page through the cache. Beyond 64 pages, the early pages are evicted during the
    // loop.
    for (int row = 0; row < int(m_ids.size()); ++row)
        out.append(Radek(row));
    return out;
}

TCena TPrehledModel::CenaCelkem() const
{
    TCena c;
    for (int row = 0; row < int(m_ids.size()); ++row)
        c += Radek(row).pCenaN;
    return c;
}

void TPrehledModel::NastavKod(int row, int kod)
{
    if (row < 0 || size_t(row) >= m_ids.size())
        return;
    // Keyed by rowid, so the code survives eviction and sorting. A cached page is also patched in
    // place; nothing is written to the database here.
    m_kody.insert(m_ids[size_t(row)], kod);
    auto it = m_stranky.find(row / kStranka);
    if (it != m_stranky.end() && row % kStranka < it->size())
        (*it)[row % kStranka].pCodeError = kod;
    // Only the colour of the row changes.
    Q_EMIT dataChanged(index(row, 0), index(row, sPocet - 1), {Qt::ForegroundRole});
}

QVariant TPrehledModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_ids.size())
        return {};
    const int row = index.row();
    if (role == Qt::CheckStateRole) {
        // Only the posting-number cell of a row with a 13-character number has a check state.
        if (index.column() == sPodCislo && m_lze[size_t(row)])
            return m_zaskrt[size_t(row)] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() == sCena ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // The roles answered above and the unused roles return without loading a page.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    const QList<TPrehledData>& s = Stranka(row / kStranka);
    const int i = row % kStranka;
    if (i >= s.size())
        return {};
    const TPrehledData& r = s.at(i);
    if (role == Qt::ForegroundRole)
        return r.Stornovana() ? QVariant(QColor(Qt::red)) : QVariant();
    switch (index.column()) {
    case sDatPodani:
        return r.pDatPodani;
    case sDatOdeslani:
        return r.pDatOdeslani;
    case sIdKosik:
        return r.pIdKosik;
    case sKodZasilky:
        return r.pKodZasilky;
    case sPodCislo:
        return r.pPodCislo;
    case sCena:
        return r.pCena;
    case sListu:
        return r.pListu;
    case sVyplatne:
        return r.pVyplatne;
    case sPosta:
        return r.pPosta;
    default:
        return {};
    }
}

QVariant TPrehledModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    switch (section) {
    case sDatPodani:
        return QStringLiteral("Datum podání");
    case sDatOdeslani:
        return QStringLiteral("Datum odeslání");
    case sIdKosik:
        return QStringLiteral("Číslo košíku");
    case sKodZasilky:
        return QStringLiteral("Kód objednávky");
    case sPodCislo:
        return QStringLiteral("Podací číslo");
    case sCena:
        return QStringLiteral("Cena");
    case sListu:
        return QStringLiteral("Listů / stran");
    case sVyplatne:
        return QStringLiteral("Typ výplatného");
    case sPosta:
        return QStringLiteral("Podací pošta");
    default:
        return {};
    }
}

Qt::ItemFlags TPrehledModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == sPodCislo && Zaskrtavaci(index.row()))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TPrehledModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != sPodCislo ||
        !Zaskrtavaci(index.row()))
        return false;
    // Only Qt::Checked ticks the row; any other state clears the tick.
    Zaskrtni(index.row(), value.toInt() == Qt::Checked);
    return true;
}

bool TPrehledModel::Zaskrtavaci(int row) const
{
    return row >= 0 && size_t(row) < m_lze.size() && m_lze[size_t(row)];
}

bool TPrehledModel::Zaskrtnuto(int row) const
{
    return row >= 0 && size_t(row) < m_zaskrt.size() && m_zaskrt[size_t(row)];
}

void TPrehledModel::Zaskrtni(int row, bool on)
{
    // An unchanged or uncheckable row is ignored, which keeps m_pocetZaskrt exact.
    if (!Zaskrtavaci(row) || bool(m_zaskrt[size_t(row)]) == on)
        return;
    m_zaskrt[size_t(row)] = on ? 1 : 0;
    m_pocetZaskrt += on ? 1 : -1;
    const QModelIndex i = index(row, sPodCislo);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    Q_EMIT ZaskrtnutiZmeneno();
}

void TPrehledModel::ZaskrtniVse(bool on)
{
    // The count is rebuilt from scratch, and only rows with a check box are ticked.
    m_pocetZaskrt = 0;
    for (size_t i = 0; i < m_zaskrt.size(); ++i) {
        m_zaskrt[i] = on && m_lze[i] ? 1 : 0;
        m_pocetZaskrt += m_zaskrt[i];
    }
    // One signal covers the whole column. It is skipped when the model is empty, because index(-1,
    // …) would be invalid.
    if (!m_ids.empty())
        Q_EMIT dataChanged(index(0, sPodCislo), index(int(m_ids.size()) - 1, sPodCislo),
                           {Qt::CheckStateRole});
    Q_EMIT ZaskrtnutiZmeneno();
}

Qt::CheckState TPrehledModel::StavVse() const
{
    // With 3 rows that have a check box: 3 ticked gives Checked, 1 or 2 gives PartiallyChecked.
    if (m_pocetZaskrt == 0)
        return Qt::Unchecked;
    int lze = 0;
    for (char c : m_lze)
        lze += c;
    return m_pocetZaskrt == lze ? Qt::Checked : Qt::PartiallyChecked;
}

QStringList TPrehledModel::ZaskrtnutaCisla() const
{
    QStringList out;
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_zaskrt[i])
            out << Radek(int(i)).pPodCislo;
    return out;
}

} // namespace kres::letters

// Its meta-object in its own object file: programs that only read rows never link the model.
#include "moc_PrehledModel.cpp"
