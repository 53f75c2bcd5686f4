/*
 * Presents basket items as top-level rows, each with child rows listing its files, which are read
 * from the database on first expansion. Four parallel lists of items, file lists, check marks and
 * ids are kept at equal length and in the same order. Preindexuj rebuilds the key-to-row and
 * id-to-row hashes after each change. Item rows carry internal id 0, while child rows carry their
 * item's id, so a child's parent is still found after sorting moves rows.
 */
#include "letters/views/KosikModel.h"

#include "letters/BrelkSend.h"

#include <QBrush>
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

// Red for an error; an item of unknown outcome is no error but waits to be verified.
QBrush Barva(const kres::letters::TKosikData& d)
{
    // Unknown-outcome rows get the brown tone and every other erroneous row gets red.
    return d.pCodeError == kres::letters::kKodNeznamyVysledek ? QBrush(QColor(0xb3, 0x5c, 0x00))
                                                              : QBrush(Qt::red);
}

} // namespace

using namespace kres::letters;

namespace {
// Child rows carry their item's id; item rows carry 0.
constexpr quintptr kPolozka = 0;
} // namespace

// The connection is kept by reference and is used later by fetchMore.
TKosikModel::TKosikModel(TDbConnection& conn, QObject* parent) : QAbstractItemModel(parent), m_conn(conn) {}

// Full reset: file lists become unloaded and all checks are cleared. Ids continue from m_dalsiId
// across resets, starting at 1, so 0 stays reserved for item rows.
void TKosikModel::Nastav(QList<TKosikData> polozky)
{
    beginResetModel();
    m_polozky = std::move(polozky);
    m_soubory = QList<std::optional<QStringList>>(m_polozky.size());
    m_zaskrtnute = QList<bool>(m_polozky.size(), false);
    m_id.clear();
    for (int i = 0; i < m_polozky.size(); ++i)
        m_id << m_dalsiId++;
    Preindexuj();
    endResetModel();
}

// Keys are stored trimmed to match Radek's trimmed lookup. With duplicate keys, the later row
// wins.
void TKosikModel::Preindexuj()
{
    m_radky.clear();
    m_radekId.clear();
    for (int i = 0; i < m_polozky.size(); ++i) {
        m_radky.insert(m_polozky[i].pFileName.trimmed(), i);
        m_radekId.insert(m_id[i], i);
    }
}

QModelIndex TKosikModel::IndexPolozky(const QString& key, int sloupec) const
{
    const int r = Radek(key);
    return r < 0 ? QModelIndex() : index(r, sloupec);
}

// An unknown key is ignored. Otherwise the same row is removed from all four lists, and the hashes
// are rebuilt before endRemoveRows.
void TKosikModel::Odeber(const QString& key)
{
    const int r = Radek(key);
    if (r < 0)
        return;
    beginRemoveRows({}, r, r);
    m_polozky.removeAt(r);
    m_soubory.removeAt(r);
    m_zaskrtnute.removeAt(r);
    m_id.removeAt(r);
    Preindexuj();
    endRemoveRows();
}

// Stores at most 20 characters of the price and repaints only the price cell.
void TKosikModel::NastavCenu(const QString& key, const QString& cena)
{
    const int r = Radek(key);
    if (r < 0)
        return;
    m_polozky[r].pCena = cena.left(20);
    Q_EMIT dataChanged(index(r, skCena), index(r, skCena));
}

// Sets the code to 1, which also turns an unknown-outcome item into an ordinary error, and
// repaints the whole row.
void TKosikModel::NastavChybu(const QString& key, const QString& chyba)
{
    const int r = Radek(key);
    if (r < 0)
        return;
    m_polozky[r].pError = chyba;
    m_polozky[r].pCodeError = 1;
    Q_EMIT dataChanged(index(r, 0), index(r, skPocet - 1));
}

// Returns the keys in the current row order, which follows any sort.
QStringList TKosikModel::Zaskrtnute() const
{
    QStringList out;
    for (int i = 0; i < m_polozky.size(); ++i)
        if (m_zaskrtnute[i])
            out << m_polozky[i].pFileName;
    return out;
}

// Does nothing on an empty list, because the end index would not be valid; only column 0 is
// reported as changed.
void TKosikModel::ZaskrtniVse(bool v)
{
    if (m_polozky.isEmpty())
        return;
    m_zaskrtnute.fill(v);
    Q_EMIT dataChanged(index(0, 0), index(int(m_polozky.size()) - 1, 0), {Qt::CheckStateRole});
}

// Top-level indexes carry kPolozka. A child index exists only once its parent's files are loaded,
// and it carries the parent's id.
QModelIndex TKosikModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= skPocet || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_polozky.size() ? createIndex(row, column, kPolozka) : QModelIndex();
    if (parent.internalId() != kPolozka || parent.row() >= m_soubory.size())
        return {};
    const auto& s = m_soubory[parent.row()];
    if (!s || row >= s->size())
        return {};
    return createIndex(row, column, m_id[parent.row()]);
}

// Finds the parent through the id hash; if that item has been removed, the result is an invalid
// index.
QModelIndex TKosikModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kPolozka)
        return {};
    const int r = RadekRodice(child);
    return r < 0 ? QModelIndex() : createIndex(r, 0, kPolozka);
}

// Only column 0 of an item row has children, and there are none until fetchMore has loaded them.
int TKosikModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_polozky.size());
    if (parent.internalId() != kPolozka || parent.column() != 0)
        return 0;
    const auto& s = m_soubory.value(parent.row());
    return s ? int(s->size()) : 0;
}

int TKosikModel::columnCount(const QModelIndex&) const
{
    return skPocet;
}

// An unloaded list reports true so the view offers expansion and calls fetchMore. A loaded empty
// list reports false.
bool TKosikModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_polozky.isEmpty();
    if (parent.internalId() != kPolozka || parent.column() != 0)
        return false;
    const auto& s = m_soubory.value(parent.row());
    return !s || !s->isEmpty();
}

bool TKosikModel::canFetchMore(const QModelIndex& parent) const
{
    return parent.isValid() && parent.internalId() == kPolozka && parent.row() < m_soubory.size() &&
           !m_soubory[parent.row()];
}

// Reads the file count, then each file by position. An empty result is stored without insert
// notifications, so the row counts as loaded and shows no expand arrow.
void TKosikModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const QString key = m_polozky[parent.row()].pFileName;
    const int pocet = PocetSouboru(m_conn, key);
    QStringList soubory;
    for (int n = 0; n < pocet; ++n)
        soubory << SouborPolozky(m_conn, key, n);
    if (soubory.isEmpty()) {
        m_soubory[parent.row()] = soubory;
        return;
    }
    beginInsertRows(parent, 0, int(soubory.size()) - 1);
    m_soubory[parent.row()] = soubory;
    endInsertRows();
}

// For example, 3 sheets and 5 pages display as "3/5". The check and PDF columns have no text on
// item rows.
QString TKosikModel::Text(int radek, int sloupec) const
{
    const TKosikData& d = m_polozky[radek];
    switch (sloupec) {
    case skXml:
        return d.pFileName;
    case skListu:
        return QStringLiteral("%1/%2").arg(d.pListu).arg(d.pStran);
    case skObalka:
        return d.pObalkaC4 ? QStringLiteral("Ano") : QStringLiteral("Ne");
    case skCena:
        return CenaProZobrazeni(d.pCena);
    case skTyp:
        return d.pTypVyplatneho;
    case skVlozeno:
        return d.pZmeneno.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case skChyba:
        return d.pError;
    default:
        return {};
    }
}

// Child rows show only the file name in the PDF column and take their parent's error colour.
QVariant TKosikModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() != kPolozka) {
        const int r = RadekRodice(index);
        if (role == Qt::DisplayRole && index.column() == skPdf)
            return m_soubory.value(r).value_or(QStringList()).value(index.row());
        if (role == Qt::ForegroundRole && m_polozky.value(r).Chybna())
            return Barva(m_polozky.value(r));
        return {};
    }
    const TKosikData& d = m_polozky[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::CheckStateRole:
        return index.column() == skVyber ? QVariant(m_zaskrtnute[index.row()] ? Qt::Checked : Qt::Unchecked)
                                         : QVariant();
    case Qt::ForegroundRole:
        return d.Chybna() ? QVariant(Barva(d)) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == skChyba && !d.pError.isEmpty() ? QVariant(d.pError) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == skCena ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
               : index.column() == skListu || index.column() == skObalka ? QVariant(Qt::AlignCenter)
                                                                         : QVariant();
    default:
        return {};
    }
}

// Only the check column of item rows is editable. Any value other than Qt::Checked,
// PartiallyChecked included, unchecks.
bool TKosikModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.internalId() != kPolozka || index.column() != skVyber ||
        role != Qt::CheckStateRole)
        return false;
    m_zaskrtnute[index.row()] = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TKosikModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() == kPolozka && index.column() == skVyber)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// The check and error columns have blank headers.
QVariant TKosikModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const nazvy[skPocet] = {
        "", "PDF soubor", "Název XML", "Listů / Stran", "Obálka C4", "Cena", "Typ výplatného", "Vloženo", ""};
    return QString::fromUtf8(nazvy[section]);
}

// The check column is not sortable. The PDF column compares empty texts, so the stable sort keeps
// the current order.
void TKosikModel::sort(int column, Qt::SortOrder order)
{
    if (column <= skVyber || column >= skPocet || m_polozky.size() < 2)
        return;
    QCollator c(QLocale{});
    c.setCaseSensitivity(Qt::CaseInsensitive);
    // poradi[i] is the old row that moves to position i, and nove is its inverse. For example,
    // poradi {2,0,1} gives nove[2]=0, nove[0]=1 and nove[1]=2.
    QList<int> poradi(m_polozky.size());
    std::iota(poradi.begin(), poradi.end(), 0);
    QStringList texty;
    for (int i = 0; i < m_polozky.size(); ++i)
        texty << (column == skPdf ? QString() : Text(i, column));
    std::stable_sort(poradi.begin(), poradi.end(), [&](int a, int b) {
        const int v = c.compare(texty[a], texty[b]);
        return order == Qt::AscendingOrder ? v < 0 : v > 0;
    });
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent item indexes are moved to their new rows. Child indexes keep their row within the
    // parent and the parent's id, which is why parents are found by id and not by row.
    const QModelIndexList stare = persistentIndexList();
    QList<int> nove(m_polozky.size());
    for (int i = 0; i < poradi.size(); ++i)
        nove[poradi[i]] = i;
    QList<TKosikData> p;
    QList<std::optional<QStringList>> s;
    QList<bool> z;
    QList<quintptr> id;
    for (int i : poradi) {
        p << m_polozky[i];
        s << m_soubory[i];
        z << m_zaskrtnute[i];
        id << m_id[i];
    }
    m_polozky = p;
    m_soubory = s;
    m_zaskrtnute = z;
    m_id = id;
    Preindexuj();
    QModelIndexList zmenene;
    for (const QModelIndex& i : stare)
        zmenene << (i.internalId() == kPolozka ? createIndex(nove[i.row()], i.column(), kPolozka) : i);
    changePersistentIndexList(stare, zmenene);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
