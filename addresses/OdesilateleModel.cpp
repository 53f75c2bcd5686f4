/*
 * Presents the senders as a two-level tree for a Qt view. The top level holds every sender id in
 * database order, while the address fields are read on demand in pages of kStranka rows and kept
 * in a bounded cache. Logos become child rows only when a sender is expanded through fetchMore;
 * the m_sLogy set lets the view draw an expander without reading them. An index's internal id
 * tells the levels apart: 0 marks a sender, a sender id plus one marks one of its logos. The
 * notification methods must follow the matching database change so pages, the id map and logo
 * lists stay in step.
 */
#include "addresses/OdesilateleModel.h"

#include "addresses/AddressStore.h"
#include "addresses/LogoFiles.h"
#include "core/Logging.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSize>

namespace {
// At most 64 pages of 200 rows, 12 800 sender records, are held at once.
constexpr int kMaxStranek = 64;
} // namespace

TOdesilateleModel::TOdesilateleModel(TDbConnection& conn, const QString& logoDir, QObject* parent)
    : QAbstractItemModel(parent), m_conn(conn), m_logoDir(logoDir)
{
}

bool TOdesilateleModel::Nacti()
{
    // The caches are cleared inside the reset, so no view reads a page built for the old id order.
    beginResetModel();
    zahodStranky();
    m_loga.clear();
    m_nahledy.clear();
    m_nacteniStranek = 0;
    m_chyba.clear();
    bool ok = true;
    m_sLogy.clear();
    try {
        // On failure the id list is left empty and the message is kept for PosledniChyba.
        m_ids = kres::addr::OdesilateleIds(m_conn, m_sestupne);
        for (qint64 id : kres::addr::OdesilateleSLogy(m_conn))
            m_sLogy.insert(id);
    } catch (const TDbError& e) {
        m_ids.clear();
        m_chyba = e.Message();
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Seznam odesílatelů: ") + e.Message());
        ok = false;
    }
    m_mapaPlatna = false;
    endResetModel();
    // Emitted after a failure too, then with 0.
    Q_EMIT PocetZmenen(int(m_ids.size()));
    return ok;
}

void TOdesilateleModel::SetSestupne(bool sestupne)
{
    // Same order means no reload, so cached pages and fetched logos survive.
    if (sestupne == m_sestupne)
        return;
    m_sestupne = sestupne;
    Nacti();
}

void TOdesilateleModel::zahodStranky()
{
    m_stranky.clear();
    m_poradi.clear();
}

void TOdesilateleModel::obnovMapu() const
{
    // Rebuilt lazily: Nacti, PridanOdesilatel and OdebranOdesilatel only clear the flag, and the
    // next parent or IndexOdesilatele call pays for one pass over all ids.
    if (m_mapaPlatna)
        return;
    m_radekId.clear();
    m_radekId.reserve(qsizetype(m_ids.size()));
    for (size_t i = 0; i < m_ids.size(); ++i)
        m_radekId.insert(m_ids[i], int(i));
    m_mapaPlatna = true;
}

const TODSData* TOdesilateleModel::radek(int row) const
{
    if (row < 0 || size_t(row) >= m_ids.size())
        return nullptr;
    // Example: row 450 lies on page 2, which holds rows 400 to 599 and is read in one query; the
    // row is entry 50 of it.
    const int page = row / kStranka;
    auto it = m_stranky.find(page);
    if (it == m_stranky.end()) {
        const size_t from = size_t(page) * kStranka;
        const size_t to = std::min(m_ids.size(), from + kStranka);
        QList<TODSData> rows;
        try {
            rows = kres::addr::NactiOdesilatele(
                m_conn, std::vector<qint64>(m_ids.begin() + qint64(from), m_ids.begin() + qint64(to)));
        } catch (const TDbError& e) {
            GetLog().Error(kres::logtags::SQL, QStringLiteral("Stránka odesílatelů: ") + e.Message());
            // A failed read leaves a page of default records so its rows show empty; the page is
            // still cached and is not retried until it is dropped.
            rows = QList<TODSData>(qsizetype(to - from));
        }
        ++m_nacteniStranek;
        // Eviction follows load order in m_poradi, not recent use: the page read first goes out
        // first.
        if (m_stranky.size() >= kMaxStranek && !m_poradi.isEmpty())
            m_stranky.remove(m_poradi.takeFirst());
        m_poradi.append(page);
        it = m_stranky.insert(page, rows);
    }
    const int i = row % kStranka;
    // The query may return fewer records than ids asked for; rows past its end yield null.
    return i < it->size() ? &it->at(i) : nullptr;
}

QModelIndex TOdesilateleModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= sPocet)
        return {};
    // Sender indexes carry internal id 0, which JeLogo reads as a top-level row.
    if (!parent.isValid())
        return size_t(row) < m_ids.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (JeLogo(parent))
        return {};
    const qint64 id = m_ids[size_t(parent.row())];
    // Children exist only for senders whose logos were fetched. The +1 in the logo index keeps a
    // sender with id 0 apart from the top-level marker 0.
    auto it = m_loga.constFind(id);
    if (it == m_loga.constEnd() || row >= it->size())
        return {};
    // A logo index carries its sender's id, which survives reordering.
    return createIndex(row, column, quintptr(id) + 1);
}

QModelIndex TOdesilateleModel::parent(const QModelIndex& child) const
{
    if (!JeLogo(child))
        return {};
    obnovMapu();
    // The sender's current row comes from the id map, so a logo keeps the right parent after rows
    // above it are added or removed; -1 means the sender is gone.
    const int row = m_radekId.value(qint64(child.internalId() - 1), -1);
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(0));
}

int TOdesilateleModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_ids.size());
    // Only column 0 of a sender has children, matching parent(), which always builds a column 0
    // index.
    if (JeLogo(parent) || parent.column() != 0)
        return 0;
    // Before fetchMore a sender reports no rows even when it owns logos; hasChildren covers that
    // gap.
    auto it = m_loga.constFind(m_ids[size_t(parent.row())]);
    return it == m_loga.constEnd() ? 0 : int(it->size());
}

int TOdesilateleModel::columnCount(const QModelIndex&) const
{
    return sPocet;
}

bool TOdesilateleModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_ids.empty();
    if (JeLogo(parent) || parent.column() != 0 || m_rezim == TRezimOds::VyberAdresy)
        return false;
    // m_sLogy answers for unfetched senders without a query per row during layout.
    return rowCount(parent) > 0 || m_sLogy.contains(m_ids[size_t(parent.row())]);
}

bool TOdesilateleModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || JeLogo(parent) || m_rezim == TRezimOds::VyberAdresy)
        return false;
    const qint64 id = m_ids[size_t(parent.row())];
    // Once fetchMore stored a list, even an empty one, the sender is never fetched again.
    return !m_loga.contains(id) && m_sLogy.contains(id);
}

void TOdesilateleModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const qint64 id = m_ids[size_t(parent.row())];
    QList<TODSData> loga;
    // The wait cursor is set only when a GUI application exists, so the model also works without
    // one.
    const bool kurzor = qGuiApp != nullptr;
    if (kurzor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        loga = kres::addr::NactiLoga(m_conn, id);
    } catch (const TDbError& e) {
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Loga odesílatele: ") + e.Message());
    }
    if (kurzor)
        QGuiApplication::restoreOverrideCursor();
    // No logos and a read error both store an empty list, so canFetchMore turns false; no rows are
    // inserted.
    if (loga.isEmpty()) {
        m_loga.insert(id, {});
        return;
    }
    // Children hang under column 0, so the parent is normalised to it whichever column was
    // expanded.
    beginInsertRows(parent.sibling(parent.row(), 0), 0, int(loga.size()) - 1);
    m_loga.insert(id, loga);
    endInsertRows();
}

QImage TOdesilateleModel::nahled(const TODSData& logo) const
{
    auto it = m_nahledy.constFind(logo.Logo_id);
    if (it != m_nahledy.constEnd())
        return *it;
    const QImage img = NactiNahledLoga(m_logoDir, logo.Logo_soubor);
    // Null images are cached too, so an unreadable file is opened once per logo id.
    m_nahledy.insert(logo.Logo_id, img);
    return img;
}

QVariant TOdesilateleModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (JeLogo(index)) {
        // The parent resolves through the id map; a logo whose sender is no longer listed yields
        // nothing.
        const QModelIndex p = parent(index);
        if (!p.isValid())
            return {};
        const QList<TODSData>& loga = m_loga[m_ids[size_t(p.row())]];
        if (index.row() >= loga.size())
            return {};
        const TODSData& logo = loga.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == sFirma ? QVariant(QStringLiteral("Logo")) : QVariant();
        case Qt::DecorationRole:
            if (index.column() == sOsoba) {
                const QImage img = nahled(logo);
                return img.isNull() ? QVariant() : QVariant(img);
            }
            return {};
        case Qt::TextAlignmentRole:
            return index.column() == sOsoba ? QVariant(int(Qt::AlignCenter)) : QVariant();
        case Qt::SizeHintRole:
            if (index.column() == sOsoba) {
                const QImage img = nahled(logo);
                // The hint pads the thumbnail by 8 pixels across and 4 down: a 200 x 100 thumbnail
                // asks for 208 x 104.
                if (!img.isNull())
                    return QSize(img.width() + 8, img.height() + 4);
            }
            return {};
        default:
            return {};
        }
    }
    // Sender rows answer only the display and tooltip roles, both with the same field text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const TODSData* d = radek(index.row());
    if (!d)
        return {};
    switch (index.column()) {
    case sFirma:
        return d->Firma;
    case sOsoba:
        return d->Osoba;
    case sUlice:
        return d->Ulice;
    case sCp:
        return d->CP;
    case sCo:
        return d->CO;
    case sObec:
        return d->Obec;
    case sPsc:
        return d->PSC;
    default:
        return {};
    }
}

QVariant TOdesilateleModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, o, role);
    // The order must match the Sloupec enum, sFirma to sPsc.
    static const char* const nazvy[] = {"Firma", "Osoba", "Ulice", "Č.p.", "Č.o.", "Obec", "Psč"};
    return section >= 0 && section < sPocet ? QString::fromUtf8(nazvy[section]) : QString();
}

Qt::ItemFlags TOdesilateleModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TODSData TOdesilateleModel::Odesilatel(const QModelIndex& i) const
{
    if (!i.isValid())
        return {};
    // A logo index is lifted to its sender, so selecting a logo still yields the sender record.
    const QModelIndex top = JeLogo(i) ? parent(i) : i;
    const TODSData* d = top.isValid() ? radek(top.row()) : nullptr;
    return d ? *d : TODSData{};
}

TODSData TOdesilateleModel::Logo(const QModelIndex& i) const
{
    if (!JeLogo(i))
        return {};
    // The sender id comes from the internal id, so neither the id map nor parent() is needed.
    const qint64 id = qint64(i.internalId() - 1);
    auto it = m_loga.constFind(id);
    if (it == m_loga.constEnd() || i.row() >= it->size())
        return {};
    return it->at(i.row());
}

QModelIndex TOdesilateleModel::IndexOdesilatele(qint64 id) const
{
    obnovMapu();
    const int row = m_radekId.value(id, -1);
    return row < 0 ? QModelIndex() : index(row, 0);
}

void TOdesilateleModel::PridanOdesilatel(qint64 id)
{
    // The new id is appended at the end whatever the sort direction; only the next Nacti puts it
    // in order.
    const int row = int(m_ids.size());
    beginInsertRows({}, row, row);
    m_ids.push_back(id);
    m_mapaPlatna = false;
    // The page the row lands on was read without it.
    m_stranky.remove(row / kStranka);
    // Example: with 400 senders listed the new row is 400, so page 2 leaves both the cache and the
    // load order.
    m_poradi.removeOne(row / kStranka);
    endInsertRows();
    Q_EMIT PocetZmenen(int(m_ids.size()));
}

void TOdesilateleModel::ZmenenOdesilatel(qint64 id)
{
    const QModelIndex i = IndexOdesilatele(id);
    if (!i.isValid())
        return;
    // Dropping the page makes radek read the changed record on the next data call.
    m_stranky.remove(i.row() / kStranka);
    m_poradi.removeOne(i.row() / kStranka);
    Q_EMIT dataChanged(i, i.sibling(i.row(), sPocet - 1));
}

void TOdesilateleModel::OdebranOdesilatel(qint64 id)
{
    const QModelIndex i = IndexOdesilatele(id);
    if (!i.isValid())
        return;
    beginRemoveRows({}, i.row(), i.row());
    m_ids.erase(m_ids.begin() + i.row());
    m_loga.remove(id);
    m_sLogy.remove(id);
    m_mapaPlatna = false;
    // Erasing shifts every later row up, so every page is stale and all are dropped.
    zahodStranky();
    endRemoveRows();
    Q_EMIT PocetZmenen(int(m_ids.size()));
}

void TOdesilateleModel::PridanoLogo(const TODSData& logo)
{
    const QModelIndex p = IndexOdesilatele(logo.Odesilatele_id);
    if (!p.isValid())
        return;
    // The sender's logo count changes: its page is read again.
    m_stranky.remove(p.row() / kStranka);
    m_poradi.removeOne(p.row() / kStranka);
    m_sLogy.insert(logo.Odesilatele_id);
    // Only a sender whose logos were already fetched gets a new child row; the others read it with
    // the rest on expansion.
    auto it = m_loga.find(logo.Odesilatele_id);
    if (it != m_loga.end()) {
        const int row = int(it->size());
        beginInsertRows(p, row, row);
        it->append(logo);
        endInsertRows();
    }
    Q_EMIT dataChanged(p, p.sibling(p.row(), sPocet - 1));
}

void TOdesilateleModel::OdebranoLogo(qint64 odesilatelId, qint64 logoId)
{
    const QModelIndex p = IndexOdesilatele(odesilatelId);
    if (!p.isValid())
        return;
    m_stranky.remove(p.row() / kStranka);
    m_poradi.removeOne(p.row() / kStranka);
    auto it = m_loga.find(odesilatelId);
    if (it != m_loga.end()) {
        for (int r = 0; r < it->size(); ++r) {
            // Removes the first matching row only; a list not yet fetched is left untouched.
            if (it->at(r).Logo_id == logoId) {
                beginRemoveRows(p, r, r);
                it->removeAt(r);
                endRemoveRows();
                break;
            }
        }
    }
    m_nahledy.remove(int(logoId));
    // The database decides whether the sender still has logos, since its list may never have been
    // fetched.
    overLogo(odesilatelId);
    Q_EMIT dataChanged(p, p.sibling(p.row(), sPocet - 1));
}

void TOdesilateleModel::overLogo(qint64 odesilatelId)
{
    try {
        TDbStatement st(m_conn, QStringLiteral("SELECT 1 FROM loga WHERE odesilatele_id = :id LIMIT 1"));
        st.Bind(QStringLiteral(":id"), odesilatelId);
        // A remaining row keeps the sender's expander and none removes it; a failed query leaves
        // the set unchanged.
        if (st.Step())
            m_sLogy.insert(odesilatelId);
        else
            m_sLogy.remove(odesilatelId);
    } catch (const TDbError& e) {
        GetLog().Error(kres::logtags::SQL, e.Message());
    }
}

// Its meta-object in its own object file: programs that only read rows never link the model.
#include "moc_OdesilateleModel.cpp"
