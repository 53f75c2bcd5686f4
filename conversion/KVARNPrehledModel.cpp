#include "conversion/KVARNPrehledModel.h"

#include "db/SqlDataModule.h"
#include "db/Sqlite.h"

#include <QDateTime>

#include <algorithm>

namespace kres::kvarn {

using kres::letters::TCena;

namespace {

const QString kDotaz = QStringLiteral(
    "SELECT h.xmlsoubor,h.dmID,h.adr_carovy_kod,h.podaci_kod,h.pocet_listu,h.pocet_stran,h.odeslano,"
    "h.zmeneno,h.status_code,h.status_message, h.cena_postovne,h.cena_sluzby,h.typ_archivace,h.pobocka_id,"
    "t.popis_zkrac \n"
    "FROM kvarn_zasilky h LEFT JOIN typvyplatneho t ON t.typ = h.typvyplatneho AND t.druh_zasilky = "
    "h.druh_zasilky AND t.sluzby = h.sluzba_apost\n");

// A date-time as the database writes it, or a date alone.
std::optional<QDateTime> DatumCas(const QString& s)
{
    if (s.size() == 19 && s.at(4) == u'-' && s.at(10) == u' ') {
        const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid())
            return dt;
    }
    if (s.size() == 10 && s.at(4) == u'-') {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.startOfDay();
    }
    return std::nullopt;
}

struct TKlic
{
    enum
    {
        kDatum,
        kCislo,
        kText
    } druh = kText;
    double hodnota = 0;
    QString text;
};

TKlic Klic(const QString& s)
{
    TKlic k;
    k.text = s;
    if (const auto dt = DatumCas(s)) {
        k.druh = TKlic::kDatum;
        k.hodnota = double(dt->toMSecsSinceEpoch());
        return k;
    }
    bool ok = false;
    const double n = s.trimmed().toDouble(&ok);
    if (ok) {
        k.druh = TKlic::kCislo;
        k.hodnota = n;
    }
    return k;
}

int Porovnej(const TKlic& a, const TKlic& b)
{
    if (a.druh == b.druh && a.druh != TKlic::kText)
        return a.hodnota < b.hodnota ? -1 : (a.hodnota > b.hodnota ? 1 : 0);
    return QString::localeAwareCompare(a.text, b.text);
}

} // namespace

bool SestavDotaz(const TKVARNPrehledFiltr& f, QString& sql, QVariantList& params)
{
    QString podminky;
    params.clear();
    auto podminka = [&](const char* sloupec, const QString& hodnota) {
        if (hodnota.trimmed().isEmpty())
            return;
        podminky += QStringLiteral(" (h.%1 = ?) AND").arg(QLatin1String(sloupec));
        params << hodnota;
    };
    podminka("podaci_kod", f.podaciCislo);
    podminka("dmID", f.dmID);
    podminka("adr_carovy_kod", f.carKod);
    const QString datum = QStringLiteral("yyyy-MM-dd");
    if (f.od && f.po) {
        podminky += QStringLiteral(" (h.zmeneno > ? AND h.zmeneno <= ?) AND");
        params << f.od->toString(datum) + QStringLiteral(" 00:00:00")
               << f.po->toString(datum) + QStringLiteral(" 23:59:59");
    } else if (f.od || f.po) {
        podminky += QStringLiteral(" (DATE(h.zmeneno) = ?) AND");
        params << (f.od ? *f.od : *f.po).toString(datum);
    }
    if (podminky.isEmpty())
        return false;
    podminky.chop(4); // the last " AND"
    sql = kDotaz + QStringLiteral("WHERE") + podminky + QStringLiteral("\nORDER BY h.zmeneno DESC");
    return true;
}

QColor BarvaStavu(const QString& statusCode)
{
    bool ok = false;
    const int kod = statusCode.trimmed().toInt(&ok);
    if (!ok)
        return statusCode.trimmed() == QLatin1String("00I1") ? kSvetleZelena : QColor(Qt::white);
    if (kod == 91)
        return kSvetleZelena;
    if (kod < 0 || (kod > 1000 && kod != 8000))
        return kSvetleCervena;
    return QColor(Qt::white);
}

bool SkenPovolen(const TKVARNPrehledData& d)
{
    const QString& s = d.pStatus_code;
    return d.pTypArchivace != 0 && (s == QLatin1String("0100") || s == QLatin1String("0101"));
}

bool StornoPovoleno(const TKVARNPrehledData& d)
{
    const QString& s = d.pStatus_code;
    return s == QLatin1String("0000") || s == QLatin1String("0010") || s == QLatin1String("8000");
}

QString TextTisku(int typtisku)
{
    return typtisku == 1 ? QStringLiteral("Oboustranně") : QStringLiteral("Jednostranně");
}

QString TextKonverze(int konverze)
{
    return konverze == 1 ? QStringLiteral("S konverzí") : QStringLiteral("Bez konverze");
}

int PorovnejBunky(const QString& a, const QString& b)
{
    return Porovnej(Klic(a), Klic(b));
}

// ---------------------------------------------------------------- model

TKVARNPrehledModel::TKVARNPrehledModel(QObject* parent)
    : QAbstractItemModel(parent), m_locale(QLocale::Czech, QLocale::CzechRepublic)
{
}

void TKVARNPrehledModel::Vyprazdni()
{
    beginResetModel();
    m_polozky.clear();
    m_poradi.clear();
    m_radky.clear();
    m_cena = {};
    m_otevreno = false;
    endResetModel();
}

bool TKVARNPrehledModel::Nacti(TDbConnection& conn, const TKVARNPrehledFiltr& f)
{
    Vyprazdni();
    QString sql;
    QVariantList params;
    if (!SestavDotaz(f, sql, params))
        return false;
    std::vector<TPolozka> polozky;
    TCena soucet;
    try {
        TDbStatement st(conn, sql);
        for (int i = 0; i < params.size(); ++i)
            st.Bind(i + 1, params.at(i));
        while (st.Step()) {
            TPolozka p;
            TKVARNPrehledData& d = p.d;
            d.pXMLFileName = st.Text(0);
            d.pDmID = st.Text(1);
            d.pAdrCarKod = st.Text(2);
            d.pPodCislo = st.Text(3);
            d.pListu = st.Text(4) + QStringLiteral(" / ") + st.Text(5);
            d.pDatOdeslani = st.Text(6);
            d.pDatZmeneno = st.Text(7);
            d.pStatus_code = st.Text(8);
            bool ok = false;
            const int kod = d.pStatus_code.str().toInt(&ok);
            d.pIStatus_code = ok ? kod : 20;
            d.pStatus_message = st.Text(9);
            p.cena =
                TCena::ZTextu(st.Text(10)).value_or(TCena()) + TCena::ZTextu(st.Text(11)).value_or(TCena());
            d.pTypArchivace = quint8(st.Int(12));
            d.pPobocka = st.Text(13);
            d.pVyplatne = st.Text(14);
            p.barva = BarvaStavu(d.pStatus_code);
            soucet += p.cena;
            polozky.push_back(std::move(p));
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return false;
    }
    beginResetModel();
    m_conn = &conn;
    m_filtr = f;
    m_polozky = std::move(polozky);
    m_poradi.resize(m_polozky.size());
    m_radky.resize(m_polozky.size());
    for (size_t i = 0; i < m_polozky.size(); ++i) {
        m_poradi[i] = qint64(i);
        m_radky[i] = int(i);
    }
    m_cena = soucet;
    m_otevreno = true;
    endResetModel();
    return true;
}

const TKVARNPrehledData* TKVARNPrehledModel::PolozkaIndexu(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() != 0)
        return &m_polozky[size_t(index.internalId() - 1)].d;
    return &Polozka(index.row());
}

QString TKVARNPrehledModel::CenaText(const TKVARNPrehledData& d) const
{
    for (const TPolozka& p : m_polozky)
        if (&p.d == &d)
            return p.cena.Zobraz(m_locale) + QStringLiteral(" Kč");
    return {};
}

int TKVARNPrehledModel::Radek(qint64 polozka) const
{
    return m_radky[size_t(polozka)];
}

QModelIndex TKVARNPrehledModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= kSloupcu)
        return {};
    if (!parent.isValid())
        return row < int(m_polozky.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0)
        return {};
    const qint64 polozka = m_poradi[size_t(parent.row())];
    if (row >= m_polozky[size_t(polozka)].soubory.size())
        return {};
    return createIndex(row, column, quintptr(polozka + 1));
}

QModelIndex TKVARNPrehledModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(Radek(qint64(child.internalId() - 1)), 0, quintptr(0));
}

int TKVARNPrehledModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_polozky.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(m_polozky[size_t(m_poradi[size_t(parent.row())])].soubory.size());
}

int TKVARNPrehledModel::columnCount(const QModelIndex&) const
{
    return kSloupcu;
}

bool TKVARNPrehledModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_polozky.empty();
    if (parent.internalId() != 0 || parent.column() != 0)
        return false;
    const TPolozka& p = m_polozky[size_t(m_poradi[size_t(parent.row())])];
    return !p.souboryNacteny || !p.soubory.isEmpty();
}

bool TKVARNPrehledModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || parent.internalId() != 0 || !m_conn)
        return false;
    return !m_polozky[size_t(m_poradi[size_t(parent.row())])].souboryNacteny;
}

void TKVARNPrehledModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    TPolozka& p = m_polozky[size_t(m_poradi[size_t(parent.row())])];
    p.souboryNacteny = true;
    QList<TKVARNPrehledData> soubory;
    const QString sql =
        QStringLiteral("SELECT soubor,poradi,pocet_stran,typtisku,konverze,poradove_cislo_dolozky FROM "
                       "kvarn_soubory WHERE xmlsoubor = ? ORDER BY poradi");
    try {
        TDbStatement st(*m_conn, sql);
        st.Bind(1, p.d.pXMLFileName.str());
        while (st.Step()) {
            TKVARNPrehledData s;
            s.pXMLFileName = p.d.pXMLFileName;
            s.sPdfFileName = st.Text(0);
            s.sPoradi = quint8(st.Int(1));
            s.sPocetStran = quint8(st.Int(2));
            s.sTyptisku = TextTisku(int(st.Int(3)));
            s.sKonverze = TextKonverze(int(st.Int(4)));
            s.sPoradove_cislo_dolozky = st.Text(5);
            soubory << s;
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
    }
    if (soubory.isEmpty()) {
        // The expander goes away.
        Q_EMIT dataChanged(parent, parent);
        return;
    }
    beginInsertRows(parent.siblingAtColumn(0), 0, int(soubory.size()) - 1);
    p.soubory = std::move(soubory);
    endInsertRows();
}

QString TKVARNPrehledModel::Text(const TPolozka& p, int column) const
{
    const TKVARNPrehledData& d = p.d;
    switch (column) {
    case kOdeslano:
        return d.pDatOdeslani;
    case kDmID:
        return d.pDmID;
    case kCarKod:
        return d.pAdrCarKod;
    case kPodCislo:
        return d.pPodCislo;
    case kCena:
        return p.cena.Zobraz(m_locale) + QStringLiteral(" Kč");
    case kListu:
        return d.pListu;
    case kVyplatne:
        return d.pVyplatne;
    case kStav:
        return d.pStatus_message;
    default:
        return {};
    }
}

QVariant TKVARNPrehledModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() != 0) {
        if (role != Qt::DisplayRole || index.column() != 0)
            return {};
        const TKVARNPrehledData& s = m_polozky[size_t(index.internalId() - 1)].soubory.at(index.row());
        QString t = s.sPdfFileName.str() + QStringLiteral(", ") + s.sTyptisku.str() + QStringLiteral(", ") +
                    s.sKonverze.str();
        if (!s.sPoradove_cislo_dolozky.isEmpty())
            t += QStringLiteral(", ") + s.sPoradove_cislo_dolozky.str();
        return t;
    }
    const TPolozka& p = m_polozky[size_t(m_poradi[size_t(index.row())])];
    switch (role) {
    case Qt::DisplayRole:
        return Text(p, index.column());
    case Qt::BackgroundRole:
        return p.barva;
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return index.column() == kCena ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant TKVARNPrehledModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const nazvy[kSloupcu] = {
        "Datum odeslání", "ID datové zprávy", "Čárový kód adresáta", "Podací číslo",
        "Cena",           "Listů / stran",    "Typ poštovného",      "Stav"};
    return section >= 0 && section < kSloupcu ? QString::fromUtf8(nazvy[section]) : QVariant();
}

void TKVARNPrehledModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kSloupcu || column == kCena || m_polozky.empty())
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList stare = persistentIndexList();
    QList<qint64> staraPolozka;
    for (const QModelIndex& i : stare)
        staraPolozka << (i.internalId() != 0 ? -1 : m_poradi[size_t(i.row())]);

    std::vector<TKlic> klice;
    klice.reserve(m_polozky.size());
    for (const TPolozka& p : m_polozky)
        klice.push_back(Klic(Text(p, column)));
    // Stable: a column's equal cells keep the order of the query (newest first).
    std::stable_sort(m_poradi.begin(), m_poradi.end(), [&](qint64 a, qint64 b) {
        const int c = Porovnej(klice[size_t(a)], klice[size_t(b)]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    for (size_t r = 0; r < m_poradi.size(); ++r)
        m_radky[size_t(m_poradi[r])] = int(r);

    QModelIndexList nove;
    for (int i = 0; i < stare.size(); ++i) {
        const QModelIndex& s = stare.at(i);
        nove << (staraPolozka.at(i) < 0 ? index(s.row(), s.column(), parent(s))
                                        : createIndex(Radek(staraPolozka.at(i)), s.column(), quintptr(0)));
    }
    changePersistentIndexList(stare, nove);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace kres::kvarn
