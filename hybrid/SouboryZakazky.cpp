/*
 * Table model of the files in an order being put together. m_radky and m_zaskrt are parallel lists
 * of the same length and order, and every insert, removal and sort changes both together.
 * fFilesSize adds up the clamped sizes of all rows, duplicates included. Zakazka, StejnyNazev and
 * UlozDoFronty work only with the rows not marked as duplicates. UlozDoFronty writes the order and
 * its files in one transaction.
 */
#include "hybrid/SouboryZakazky.h"

#include "core/AppTypes.h"
#include "db/SqlDataModule.h"

#include <QCollator>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <numeric>

namespace kres::hybrid {

namespace {

// Text colour of the duplicate rows.
const QColor kCervena(0xc0, 0x10, 0x10);

} // namespace

TBasicNodeData TBasicNodeData::Create(const QString& aFileName, qint64 aSize)
{
    const QFileInfo fi(aFileName);
    TBasicNodeData d;
    d.cFileName = fi.fileName();
    // Path and name are split so that CelaCesta gives back the full path. For example, "/a/b.txt"
    // on Unix becomes "/a/" and "b.txt".
    d.cPathFileName = QDir::toNativeSeparators(fi.absolutePath());
    if (!d.cPathFileName.endsWith(QDir::separator()))
        d.cPathFileName += QDir::separator();
    d.cFileSize = aSize;
    d.cDuplicates = false;
    return d;
}

TSouboryZakazky::TSouboryZakazky(QObject* parent) : QAbstractTableModel(parent) {}

int TSouboryZakazky::Pridej(const QStringList& cesty)
{
    int pridano = 0;
    for (const QString& cesta : cesty) {
        const QFileInfo fi(cesta);
        if (!fi.isFile())
            continue;
        TSoubory s;
        // Assigns only the base part; TSoubory adds no fields of its own.
        static_cast<TBasicNodeData&>(s) = TBasicNodeData::Create(fi.absoluteFilePath(), fi.size());
        // An unreadable file is kept with size -1. It adds 0 to the total and shows as "-1".
        if (!fi.isReadable())
            s.cFileSize = -1;
        // The same path again: the earlier row is the duplicate, the new one counts.
        for (int i = 0; i < m_radky.size(); ++i)
            if (!m_radky[i].cDuplicates && m_radky[i].CelaCesta() == s.CelaCesta()) {
                m_radky[i].cDuplicates = true;
                Q_EMIT dataChanged(index(i, 0), index(i, sPocet - 1));
            }
        const int row = int(m_radky.size());
        beginInsertRows({}, row, row);
        m_radky.append(s);
        m_zaskrt.append(false);
        endInsertRows();
        // Clamped to 0, so -1 does not lower the total.
        fFilesSize += qMax<qint64>(0, s.cFileSize);
        ++pridano;
    }
    if (pridano)
        Q_EMIT Zmena();
    return pridano;
}

void TSouboryZakazky::OdeberZaskrtnute()
{
    bool zmena = false;
    // Walks backwards so that removing row i does not shift the rows still to be visited.
    for (int i = int(m_radky.size()) - 1; i >= 0; --i) {
        if (!m_zaskrt.at(i))
            continue;
        beginRemoveRows({}, i, i);
        // Subtracts the same clamped amount that Pridej added.
        fFilesSize -= qMax<qint64>(0, m_radky.at(i).cFileSize);
        m_radky.removeAt(i);
        m_zaskrt.removeAt(i);
        endRemoveRows();
        zmena = true;
    }
    if (zmena) {
        Q_EMIT Zmena();
        Q_EMIT CheckChanged();
    }
}

void TSouboryZakazky::Vycisti()
{
    beginResetModel();
    m_radky.clear();
    m_zaskrt.clear();
    fFilesSize = 0;
    endResetModel();
    Q_EMIT Zmena();
    Q_EMIT CheckChanged();
}

void TSouboryZakazky::ZaskrtniVse(bool on)
{
    std::fill(m_zaskrt.begin(), m_zaskrt.end(), on);
    if (!m_radky.isEmpty())
        Q_EMIT dataChanged(index(0, sZaskrt), index(int(m_radky.size()) - 1, sZaskrt), {Qt::CheckStateRole});
    Q_EMIT CheckChanged();
}

Qt::CheckState TSouboryZakazky::StavVse() const
{
    const auto n = std::count(m_zaskrt.cbegin(), m_zaskrt.cend(), true);
    // An empty model has n == 0, so it reports Unchecked rather than Checked.
    return n == 0 ? Qt::Unchecked : n == m_zaskrt.size() ? Qt::Checked : Qt::PartiallyChecked;
}

QList<TSoubory> TSouboryZakazky::Zakazka() const
{
    QList<TSoubory> out;
    for (const TSoubory& s : m_radky)
        if (!s.cDuplicates)
            out << s;
    return out;
}

// Returns the second row's name with an exact, case-sensitive match. For example, "/a/x.txt" and
// "/b/x.txt" give "x.txt".
QString TSouboryZakazky::StejnyNazev() const
{
    QSet<QString> nazvy;
    for (const TSoubory& s : m_radky) {
        if (s.cDuplicates)
            continue;
        if (nazvy.contains(s.cFileName))
            return s.cFileName;
        nazvy.insert(s.cFileName);
    }
    return {};
}

bool TSouboryZakazky::UlozDoFronty(TSqlDataModule& sql, const TDataApl& apl, const QString& standZak,
                                   const QString& job, const QString& poznamka, QString& chyba,
                                   QString* zakazkaId) const
{
    // The file list and the new id are fixed before the transaction starts.
    const QList<TSoubory> soubory = Zakazka();
    const QString id = NoveId();
    try {
        TDbConnection& c = sql.FDCon();
        TDbTransaction tx(c);
        TDbStatement z(c, QStringLiteral("INSERT INTO zakazka (zakazka_id,datum_zalozeni,standzak,jobzak,"
                                         "poznamka,pocet_souboru,stav,kodzak,uzivatel,kodchyby) VALUES "
                                         "(:id,datetime('now'),:standzak,:job,:poznamka,:pocet,0,:kodzak,"
                                         ":uzivatel,0)"));
        // The order starts with stav 0 and kodchyby 0. pocet is the count of non-duplicate rows.
        z.Bind(QStringLiteral("id"), id)
            .Bind(QStringLiteral("standzak"), standZak)
            .Bind(QStringLiteral("job"), job)
            .Bind(QStringLiteral("poznamka"), poznamka)
            .Bind(QStringLiteral("pocet"), int(soubory.size()))
            .Bind(QStringLiteral("kodzak"), apl.Kodzak.str())
            .Bind(QStringLiteral("uzivatel"), apl.User.str())
            .Execute();
        TDbStatement s(c,
                       QStringLiteral("INSERT INTO zak_soubory (zakazka_id,soubor_id,soubor,cesta,velikost,"
                                      "zmeneno) VALUES (:id,:soubor_id,:soubor,:cesta,:velikost,"
                                      "datetime('now'))"));
        for (const TSoubory& f : soubory) {
            // One prepared statement is reused for every file, reset before each rebinding.
            s.Reset();
            s.Bind(QStringLiteral("id"), id)
                .Bind(QStringLiteral("soubor_id"), IdSouboru(f.cFileName))
                .Bind(QStringLiteral("soubor"), f.cFileName)
                .Bind(QStringLiteral("cesta"), f.cPathFileName)
                .Bind(QStringLiteral("velikost"), f.cFileSize)
                .Execute();
        }
        // Commit is reached only after every insert succeeds. Any TDbError skips it and goes to
        // the catch.
        tx.Commit();
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Uložení hybridní zakázky"));
        chyba = e.Message();
        return false;
    }
    // The id is written out only on success.
    if (zakazkaId)
        *zakazkaId = id;
    return true;
}

QString TSouboryZakazky::CisloText(qint64 n)
{
    // Groups the digits from the right. For example, 1234567 gets spaces at positions 4 and then
    // 1, giving "1 234 567".
    QString cislice = QString::number(n < 0 ? -n : n);
    for (qsizetype i = cislice.size() - 3; i > 0; i -= 3)
        cislice.insert(i, u' ');
    return n < 0 ? u'-' + cislice : cislice;
}

QString TSouboryZakazky::VelikostText(qint64 n, const QLocale& locale)
{
    // Uses decimal units of 1000, not 1024.
    if (n < 1000)
        return CisloText(n) + QStringLiteral(" bytes");
    QLocale l = locale;
    // Two decimals with the locale's decimal mark and no grouping. For example, 1234567 gives 1.23
    // MB with the locale's mark.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto text = [&](double hodnota, const char* jednotka) {
        return l.toString(hodnota, 'f', 2) + u' ' + QLatin1String(jednotka);
    };
    if (n < 1000000)
        return text(double(n) / 1e3, "KB");
    if (n < 1000000000)
        return text(double(n) / 1e6, "MB");
    // Sizes of 10^12 bytes and more are shown in TB; GB is the fallback for the range in between.
    if (n >= 1000000000000LL)
        return text(double(n) / 1e12, "TB");
    return text(double(n) / 1e9, "GB");
}

QString TSouboryZakazky::NoveId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString TSouboryZakazky::IdSouboru(const QString& fileName)
{
    // toHex produces lower-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Md5).toHex());
}

int TSouboryZakazky::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_radky.size());
}

int TSouboryZakazky::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sPocet;
}

QVariant TSouboryZakazky::data(const QModelIndex& index, int role) const
{
    // Guards against indexes from a row that is no longer there.
    if (!index.isValid() || index.row() >= m_radky.size())
        return {};
    const TSoubory& s = m_radky.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case sNazev:
            return s.cFileName;
        case sCesta:
            return s.cPathFileName;
        case sVelikost:
            // Shows the grouped digits, so sorting this column compares cFileSize instead.
            return CisloText(s.cFileSize);
        case sInfo:
            return s.cDuplicates ? QStringLiteral("Duplicita souboru") : QString();
        default:
            return {};
        }
    case Qt::CheckStateRole:
        return index.column() == sZaskrt ? QVariant(m_zaskrt.at(index.row()) ? Qt::Checked : Qt::Unchecked)
                                         : QVariant();
    case Qt::ForegroundRole:
        return s.cDuplicates ? QVariant(kCervena) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == sVelikost ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == sNazev || index.column() == sCesta ? QVariant(s.CelaCesta()) : QVariant();
    default:
        return {};
    }
}

QVariant TSouboryZakazky::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The tick column has an empty title.
    static const char* const nazvy[sPocet] = {"", "Název souboru", "Cesta k souboru", "Velikost (B)", "Info"};
    return section >= 0 && section < sPocet ? QString::fromUtf8(nazvy[section]) : QString();
}

Qt::ItemFlags TSouboryZakazky::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == sZaskrt)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TSouboryZakazky::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != sZaskrt)
        return false;
    // Any value other than Qt::Checked clears the tick.
    m_zaskrt[index.row()] = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT CheckChanged();
    return true;
}

void TSouboryZakazky::sort(int column, Qt::SortOrder order)
{
    // Only the name, path and size columns sort. The tick and info columns are ignored.
    if (column <= sZaskrt || column >= sInfo)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are captured before the reorder so they can be moved to the new rows.
    const QModelIndexList pred = persistentIndexList();
    QList<int> poradi(m_radky.size());
    std::iota(poradi.begin(), poradi.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric, case-insensitive comparison, so "file2" sorts before "File10".
    collator.setNumericMode(true);
    const auto mensi = [&](int a, int b) {
        if (column == sVelikost) // by value: the text has spaces between the groups
            return m_radky.at(a).cFileSize < m_radky.at(b).cFileSize;
        const QModelIndex ia = index(a, column), ib = index(b, column);
        return collator.compare(data(ia).toString(), data(ib).toString()) < 0;
    };
    // The stable sort keeps equal rows in their previous order. Descending swaps the arguments, so
    // it stays strict and stable.
    std::stable_sort(poradi.begin(), poradi.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? mensi(a, b) : mensi(b, a); });
    QList<TSoubory> radky;
    QList<bool> zaskrt;
    QList<int> novyRadek(m_radky.size());
    for (int i = 0; i < poradi.size(); ++i) {
        radky << m_radky.at(poradi.at(i));
        zaskrt << m_zaskrt.at(poradi.at(i));
        // novyRadek maps each old row to its new row.
        novyRadek[poradi.at(i)] = i;
    }
    m_radky = radky;
    m_zaskrt = zaskrt;
    QModelIndexList po;
    for (const QModelIndex& i : pred)
        po << index(novyRadek.value(i.row()), i.column());
    changePersistentIndexList(pred, po);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace kres::hybrid
