/*
 * A table model over the list of recipient ids that loads row contents lazily, one page of
 * kStranka rows at a time, through the address store. At most 64 pages stay cached, and m_poradi
 * tracks how recently each was used so the oldest is dropped first. Check marks live per row in
 * m_zaskrt, and m_pocetZaskrt keeps a running count that the select-all state and the checked-id
 * list rely on. Nacti rebuilds everything, and OdeberId removes one row and drops the cache. The
 * count and check-state signals tell listeners about each change.
 */
#include "addresses/AdresatiModel.h"

#include "addresses/AddressStore.h"
#include "core/Logging.h"

#include <QColor>

namespace {
// m_poradi lists the cached pages from least to most recently used.
constexpr int kMaxStranek = 64;
// A static empty list lets stranka return a reference for pages past the end of the list.
const QList<TAdresatRadek> kPrazdna;
} // namespace

TAdresatiModel::TAdresatiModel(TDbConnection& conn, QObject* parent)
    : QAbstractTableModel(parent), m_conn(conn)
{
}

// Resets the whole model, clearing the cache, the usage order and the load counter before the ids
// are fetched again. On a database error the list becomes empty, the message is kept and logged,
// and false is returned. The check marks are resized to the new row count and all cleared.
bool TAdresatiModel::Nacti(const QString& hledat)
{
    beginResetModel();
    m_hledat = hledat;
    m_chyba.clear();
    m_stranky.clear();
    m_poradi.clear();
    m_nacteniStranek = 0;
    bool ok = true;
    try {
        m_ids = kres::addr::AdresatiIds(m_conn, hledat);
    } catch (const TDbError& e) {
        m_ids.clear();
        m_chyba = e.Message();
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Seznam adresátů: ") + e.Message());
        ok = false;
    }
    m_zaskrt.assign(m_ids.size(), 0);
    m_pocetZaskrt = 0;
    endResetModel();
    // The signals go out after endResetModel, so listeners see the new row count.
    Q_EMIT PocetZmenen(int(m_ids.size()));
    Q_EMIT ZaskrtnutiZmeneno();
    return ok;
}

int TAdresatiModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int TAdresatiModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sPocet;
}

// A cached page moves to the end of the usage order. An uncached page loads its slice of ids, and
// when 64 pages are already held the least recently used one is removed first.
const QList<TAdresatRadek>& TAdresatiModel::stranka(int page) const
{
    auto it = m_stranky.find(page);
    if (it != m_stranky.end()) {
        // The cache is not empty here, so m_poradi holds at least this page.
        if (m_poradi.last() != page) {
            m_poradi.removeOne(page);
            m_poradi.append(page);
        }
        return *it;
    }
    const size_t from = size_t(page) * kStranka;
    if (from >= m_ids.size())
        return kPrazdna;
    const size_t to = std::min(m_ids.size(), from + kStranka);
    QList<TAdresatRadek> rows;
    try {
        rows = kres::addr::NactiAdresaty(
            m_conn, std::vector<qint64>(m_ids.begin() + qint64(from), m_ids.begin() + qint64(to)));
    } catch (const TDbError& e) {
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Stránka adresátů: ") + e.Message());
        // Kept empty so that a broken page is not re-read on every paint.
        for (size_t i = from; i < to; ++i) {
            TAdresatRadek r;
            r.id = m_ids[i];
            rows.append(r);
        }
    }
    // Counts page loads, failed ones included; Nacti sets it back to 0.
    ++m_nacteniStranek;
    if (m_stranky.size() >= kMaxStranek && !m_poradi.isEmpty())
        m_stranky.remove(m_poradi.takeFirst());
    m_poradi.append(page);
    return *m_stranky.insert(page, rows);
}

TAdresatRadek TAdresatiModel::Radek(int row) const
{
    if (row < 0 || size_t(row) >= m_ids.size())
        return {};
    // Row r lives on page r / kStranka, at position r % kStranka within it.
    const QList<TAdresatRadek>& s = stranka(row / kStranka);
    const int i = row % kStranka;
    // A page shorter than expected yields an empty record.
    return i < s.size() ? s.at(i) : TAdresatRadek{};
}

QVariant TAdresatiModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_ids.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::CheckStateRole:
        if (index.column() == sZaskrt)
            return m_zaskrt[size_t(row)] ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // Even rows get a light yellow background and odd rows white.
        return row % 2 == 0 ? QColor(0xFF, 0xFF, 0xE0) : QColor(Qt::white);
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        break;
    default:
        return {};
    }
    if (index.column() == sZaskrt)
        return {};
    // The id column is answered from m_ids without loading a page.
    if (index.column() == sId)
        return m_ids[size_t(row)];
    const QList<TAdresatRadek>& s = stranka(row / kStranka);
    const int i = row % kStranka;
    if (i >= s.size())
        return {};
    // A row missing from the table has default fields, so it shows empty cells.
    const TAdresatRadek& r = s.at(i);
    switch (index.column()) {
    case sOsloveni:
        return r.pole.osloveni;
    case sFirma:
        return r.pole.firma;
    case sOsoba:
        return r.pole.osoba;
    case sUlice:
        return r.pole.ulice;
    case sCp:
        return r.pole.cp;
    case sCo:
        return r.pole.co;
    case sObec:
        return r.pole.obec;
    case sPsc:
        return r.pole.psc;
    case sStat:
        return r.nazevStatu;
    default:
        return {};
    }
}

QVariant TAdresatiModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    switch (section) {
    case sZaskrt:
        return QString();
    case sId:
        return QStringLiteral("id");
    case sOsloveni:
        return QStringLiteral("Oslovení");
    case sFirma:
        return QStringLiteral("Firma");
    case sOsoba:
        return QStringLiteral("Osoba");
    case sUlice:
        return QStringLiteral("Ulice");
    case sCp:
        return QStringLiteral("Č.p.");
    case sCo:
        return QStringLiteral("Č.o.");
    case sObec:
        return QStringLiteral("Obec");
    case sPsc:
        return QStringLiteral("Psč");
    case sStat:
        return QStringLiteral("Iso kód státu");
    default:
        return {};
    }
}

Qt::ItemFlags TAdresatiModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == sZaskrt)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TAdresatiModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != sZaskrt)
        return false;
    // Any value other than Qt::Checked unchecks the row, Qt::PartiallyChecked included.
    Zaskrtni(index.row(), value.toInt() == Qt::Checked);
    return true;
}

qint64 TAdresatiModel::IdRadku(int row) const
{
    return row >= 0 && size_t(row) < m_ids.size() ? m_ids[size_t(row)] : 0;
}

int TAdresatiModel::RadekId(qint64 id) const
{
    // Searches the ids one by one and returns -1 when the id is not listed.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return int(i);
    return -1;
}

bool TAdresatiModel::Zaskrtnuto(int row) const
{
    return row >= 0 && size_t(row) < m_zaskrt.size() && m_zaskrt[size_t(row)];
}

void TAdresatiModel::Zaskrtni(int row, bool on)
{
    // Out-of-range or unchanged rows are ignored, so the count stays equal to the number of set
    // marks and no signal goes out.
    if (row < 0 || size_t(row) >= m_zaskrt.size() || bool(m_zaskrt[size_t(row)]) == on)
        return;
    m_zaskrt[size_t(row)] = on ? 1 : 0;
    m_pocetZaskrt += on ? 1 : -1;
    const QModelIndex i = index(row, sZaskrt);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    Q_EMIT ZaskrtnutiZmeneno();
}

void TAdresatiModel::ZaskrtniVse(bool on)
{
    std::fill(m_zaskrt.begin(), m_zaskrt.end(), on ? 1 : 0);
    m_pocetZaskrt = on ? int(m_zaskrt.size()) : 0;
    if (!m_ids.empty())
        Q_EMIT dataChanged(index(0, sZaskrt), index(int(m_ids.size()) - 1, sZaskrt), {Qt::CheckStateRole});
    Q_EMIT ZaskrtnutiZmeneno();
}

Qt::CheckState TAdresatiModel::StavVse() const
{
    // With 3 of 10 rows marked the state is PartiallyChecked, with 10 of 10 it is Checked, and an
    // empty list gives Unchecked.
    if (m_pocetZaskrt == 0)
        return Qt::Unchecked;
    return size_t(m_pocetZaskrt) == m_zaskrt.size() ? Qt::Checked : Qt::PartiallyChecked;
}

std::vector<qint64> TAdresatiModel::ZaskrtnutaIds() const
{
    std::vector<qint64> out;
    out.reserve(size_t(m_pocetZaskrt));
    // The ids come out in list order.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_zaskrt[i])
            out.push_back(m_ids[i]);
    return out;
}

void TAdresatiModel::OdeberId(qint64 id)
{
    const int row = RadekId(id);
    if (row < 0)
        return;
    // beginRemoveRows comes before the change, so views still see the row before it goes.
    beginRemoveRows({}, row, row);
    // The count drops only when the removed row was checked.
    if (m_zaskrt[size_t(row)])
        --m_pocetZaskrt;
    m_ids.erase(m_ids.begin() + row);
    m_zaskrt.erase(m_zaskrt.begin() + row);
    // Pages after the row shift; dropping the cache is cheaper than patching it.
    m_stranky.clear();
    m_poradi.clear();
    endRemoveRows();
    Q_EMIT PocetZmenen(int(m_ids.size()));
    Q_EMIT ZaskrtnutiZmeneno();
}

// Its meta-object in its own object file: programs that only read rows never link the model.
#include "moc_AdresatiModel.cpp"
