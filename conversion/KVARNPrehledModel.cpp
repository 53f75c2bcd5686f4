/*
 * Implements the windowed overview model. Nacti reads only row ids and prices, and fills three
 * vectors: m_ids in query order, m_poradi mapping shown row to item, and m_radky mapping item to
 * shown row. The last two must stay inverse permutations. Radek reads the displayed rows a page of
 * kStranka shown rows at a time into m_cache, keyed by item. fetchMore reads an item's files into
 * m_soubory, and their child indexes carry item + 1 as internal id. sort reads one column for
 * every item and reorders m_poradi. Tisk and sort reuse the filter's query with their own select
 * lists.
 */
#include "conversion/KVARNPrehledModel.h"

#include "db/SqlDataModule.h"
#include "db/Sqlite.h"

#include <QDateTime>

#include <algorithm>

namespace kres::kvarn {

using kres::letters::CenaZDb;
using kres::letters::TCena;

namespace {

// Radek puts "h.rowid, " in front, so these columns are read by position as 1 to 15; the trailing
// space lets kFrom follow directly.
const QString kSelect = QStringLiteral(
    "h.xmlsoubor,h.dmID,h.adr_carovy_kod,h.podaci_kod,h.pocet_listu,h.pocet_stran,h.odeslano,"
    "h.zmeneno,h.status_code,h.status_message, h.cena_postovne,h.cena_sluzby,h.typ_archivace,h.pobocka_id,"
    "t.popis_zkrac ");
// The LEFT JOIN keeps items that have no matching typvyplatneho row; their t.popis_zkrac comes
// back empty.
const QString kFrom = QStringLiteral(
    "FROM kvarn_zasilky h LEFT JOIN typvyplatneho t ON t.typ = h.typvyplatneho AND t.druh_zasilky = "
    "h.druh_zasilky AND t.sluzby = h.sluzba_apost\n");

// Every price in this file is read through here, so the postage and service columns are added the
// same way everywhere.
TCena Castka(const TDbStatement& st, int i)
{
    return CenaZDb(st, i);
}

// A date-time as the database writes it, or a date alone.
std::optional<QDateTime> DatumCas(const QString& s)
{
    // Only the exact shape "yyyy-MM-dd HH:mm:ss" is parsed; the length and separator checks keep
    // most cells from being handed to the parser at all.
    if (s.size() == 19 && s.at(4) == u'-' && s.at(10) == u' ') {
        const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid())
            return dt;
    }
    // A date alone becomes midnight of that day, so it orders among date-times.
    if (s.size() == 10 && s.at(4) == u'-') {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.startOfDay();
    }
    return std::nullopt;
}

// Sort key of one cell: a date as milliseconds since the epoch, a number as its value, otherwise
// only the text, which is kept for mixed comparisons.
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

// Two keys compare by value only when both are dates or both are numbers. A date against a number,
// or anything against a text, falls back to a locale text comparison. For example, "9" against
// "10" gives -1 as numbers, but "9" against "abc" compares the texts.
int Porovnej(const TKlic& a, const TKlic& b)
{
    if (a.druh == b.druh && a.druh != TKlic::kText)
        return a.hodnota < b.hodnota ? -1 : (a.hodnota > b.hodnota ? 1 : 0);
    return QString::localeAwareCompare(a.text, b.text);
}

} // namespace

// The default select list is the full row of kSelect.
bool SestavDotaz(const TKVARNPrehledFiltr& f, QString& sql, QVariantList& params)
{
    return SestavDotaz(f, kSelect, sql, params);
}

// Each text filter counts only when it is non-blank after trimming; the untrimmed value is bound.
bool SestavDotaz(const TKVARNPrehledFiltr& f, const QString& select, QString& sql, QVariantList& params)
{
    QString podminky;
    params.clear();
    auto podminka = [&](const char* sloupec, const QString& hodnota) {
        if (hodnota.trimmed().isEmpty())
            return;
        // Each condition ends in " AND" so that the chop below removes exactly the last one.
        podminky += QStringLiteral(" (h.%1 = ?) AND").arg(QLatin1String(sloupec));
        params << hodnota;
    };
    podminka("podaci_kod", f.podaciCislo);
    podminka("dmID", f.dmID);
    podminka("adr_carovy_kod", f.carKod);
    const QString datum = QStringLiteral("yyyy-MM-dd");
    // With both dates, rows changed after od 00:00:00 up to and including po 23:59:59 match; the
    // bound values are texts in the stored format.
    if (f.od && f.po) {
        podminky += QStringLiteral(" (h.zmeneno > ? AND h.zmeneno <= ?) AND");
        params << f.od->toString(datum) + QStringLiteral(" 00:00:00")
               << f.po->toString(datum) + QStringLiteral(" 23:59:59");
    } else if (f.od || f.po) {
        podminky += QStringLiteral(" (DATE(h.zmeneno) = ?) AND");
        params << (f.od ? *f.od : *f.po).toString(datum);
    }
    // With no condition, sql is left untouched and false tells the caller there is nothing to
    // query.
    if (podminky.isEmpty())
        return false;
    podminky.chop(4); // the last " AND"
    // Newest change first; this order numbers the items that every other vector refers to.
    sql = QStringLiteral("SELECT ") + select + QStringLiteral("\n") + kFrom + QStringLiteral("WHERE") +
          podminky + QStringLiteral("\nORDER BY h.zmeneno DESC");
    return true;
}

// Non-numeric codes are green only for "00I1". Numeric codes are green for 91, and red when
// negative or above 1000 except 8000. For example, "0100" gives white, "1001" red and "8000"
// white.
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

// Requires a non-zero archiving type and the exact untrimmed code "0100" or "0101".
bool SkenPovolen(const TKVARNPrehledData& d)
{
    const QString& s = d.pStatus_code;
    return d.pTypArchivace != 0 && (s == QLatin1String("0100") || s == QLatin1String("0101"));
}

// Only these three exact codes allow cancelling.
bool StornoPovoleno(const TKVARNPrehledData& d)
{
    const QString& s = d.pStatus_code;
    return s == QLatin1String("0000") || s == QLatin1String("0010") || s == QLatin1String("8000");
}

// Any value other than 1 gives the single-sided text.
QString TextTisku(int typtisku)
{
    return typtisku == 1 ? QStringLiteral("Oboustranně") : QStringLiteral("Jednostranně");
}

// Any value other than 1 gives the no-conversion text.
QString TextKonverze(int konverze)
{
    return konverze == 1 ? QStringLiteral("S konverzí") : QStringLiteral("Bez konverze");
}

// The same comparison that sort uses, for callers comparing cells themselves.
int PorovnejBunky(const QString& a, const QString& b)
{
    return Porovnej(Klic(a), Klic(b));
}

// ---------------------------------------------------------------- model

TKVARNPrehledModel::TKVARNPrehledModel(QObject* parent)
    : QAbstractItemModel(parent), m_locale(QLocale::Czech, QLocale::CzechRepublic)
{
}

// Drops everything read, including the cache, the files and the sum; m_conn and m_filtr keep their
// last values.
void TKVARNPrehledModel::Vyprazdni()
{
    beginResetModel();
    m_ids.clear();
    m_poradi.clear();
    m_radky.clear();
    m_cache.clear();
    m_soubory.clear();
    m_cena = {};
    m_otevreno = false;
    m_nacteniStranek = 0;
    endResetModel();
}

// Clears first, so a failed load leaves an empty view.
bool TKVARNPrehledModel::Nacti(TDbConnection& conn, const TKVARNPrehledFiltr& f)
{
    Vyprazdni();
    QString sql;
    QVariantList params;
    // Only the row id and the two prices are selected, so the count, the sum and the order come
    // from one pass without reading whole rows.
    if (!SestavDotaz(f, QStringLiteral("h.rowid, h.cena_postovne, h.cena_sluzby"), sql, params))
        return false;
    std::vector<qint64> ids;
    TCena soucet;
    // Results go into locals, and the model changes only after the query succeeded, inside its own
    // reset.
    try {
        TDbStatement st(conn, sql);
        for (int i = 0; i < params.size(); ++i)
            st.Bind(i + 1, params.at(i));
        while (st.Step()) {
            ids.push_back(st.Int(0));
            soucet += Castka(st, 1) + Castka(st, 2);
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return false;
    }
    beginResetModel();
    m_conn = &conn;
    m_filtr = f;
    m_ids = std::move(ids);
    // Identity permutation: shown row i is item i until a sort.
    m_poradi.resize(m_ids.size());
    m_radky.resize(m_ids.size());
    for (size_t i = 0; i < m_ids.size(); ++i) {
        m_poradi[i] = qint64(i);
        m_radky[i] = int(i);
    }
    m_cena = soucet;
    m_otevreno = true;
    endResetModel();
    return true;
}

const TKVARNPrehledModel::TRadek& TKVARNPrehledModel::Radek(qint64 polozka) const
{
    auto it = m_cache.constFind(polozka);
    if (it != m_cache.constEnd())
        return *it;
    // The page of rows shown around it, in one statement.
    if (m_cache.size() > 50 * kStranka)
        m_cache.clear();
    // The page of shown rows holding the item. For example, an item shown at row 450 gives rows
    // 400 to 599, capped at the count.
    const int prvni = Zobrazeny(polozka) / kStranka * kStranka;
    const int posledni = std::min(prvni + kStranka, int(m_ids.size()));
    QHash<qint64, qint64> polozkaId; // row id -> item
    QString otazniky;
    for (int r = prvni; r < posledni; ++r) {
        const qint64 p = PolozkaRadku(r);
        // Only rows not yet cached are asked for; the requested item is never cached here, so the
        // IN list is never empty.
        if (m_cache.contains(p))
            continue;
        polozkaId.insert(m_ids[size_t(p)], p);
        otazniky += otazniky.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
    }
    const QString sql = QStringLiteral("SELECT h.rowid, ") + kSelect + kFrom +
                        QStringLiteral("WHERE h.rowid IN (") + otazniky + u')';
    // Counts each page query, including ones that fail.
    ++m_nacteniStranek;
    try {
        TDbStatement st(*m_conn, sql);
        int i = 1;
        // The bind order follows the hash, which is harmless because result rows are mapped back
        // by rowid.
        for (auto p = polozkaId.cbegin(); p != polozkaId.cend(); ++p)
            st.Bind(i++, p.key());
        while (st.Step()) {
            // Maps the rowid back to its item; unknown ids and rows already cached are skipped.
            const qint64 p = polozkaId.value(st.Int(0), -1);
            if (p < 0 || m_cache.contains(p))
                continue;
            TRadek r;
            TKVARNPrehledData& d = r.d;
            d.pXMLFileName = st.Text(1);
            d.pDmID = st.Text(2);
            d.pAdrCarKod = st.Text(3);
            d.pPodCislo = st.Text(4);
            d.pListu = st.Text(5) + QStringLiteral(" / ") + st.Text(6);
            d.pDatOdeslani = st.Text(7);
            d.pDatZmeneno = st.Text(8);
            d.pStatus_code = st.Text(9);
            bool ok = false;
            // A code that does not parse as an integer gives pIStatus_code 20.
            const int kod = d.pStatus_code.str().toInt(&ok);
            d.pIStatus_code = ok ? kod : 20;
            d.pStatus_message = st.Text(10);
            // The summed price is kept unformatted in r.cena and shown with the Czech locale.
            r.cena = Castka(st, 11) + Castka(st, 12);
            d.pCena = r.cena.Zobraz(m_locale) + QStringLiteral(" Kč");
            d.pTypArchivace = quint8(st.Int(13));
            d.pPobocka = st.Text(14);
            d.pVyplatne = st.Text(15);
            r.barva = BarvaStavu(d.pStatus_code);
            m_cache.insert(p, r);
        }
    } catch (const TDbError& e) {
        // After a failure, the loop below still fills the page with blank white rows.
        TSqlDataModule::ErrLog(&e, sql);
    }
    // A row gone from the table meanwhile shows empty rather than being asked for again.
    for (auto p = polozkaId.cbegin(); p != polozkaId.cend(); ++p)
        if (!m_cache.contains(p.value()))
            m_cache.insert(p.value(), TRadek{{}, {}, QColor(Qt::white)});
    // Every id of polozkaId, the requested item included, is now in the cache, so this find
    // succeeds.
    return *m_cache.constFind(polozka);
}

// Reads the printed columns of every filtered item in one query, keyed by row id, then lists them
// in m_poradi order so the printout follows the current sort.
bool TKVARNPrehledModel::Tisk(const QString& od, const QString& po, kres::reports::TReportDocument& doc) const
{
    using namespace kres::reports;
    if (!m_otevreno || !m_conn)
        return false;
    QString sql;
    QVariantList params;
    // The result is not checked; an open model was loaded from a filter that had a condition.
    SestavDotaz(
        m_filtr,
        QStringLiteral("h.rowid, h.dmID, h.adr_carovy_kod, h.podaci_kod, h.cena_postovne, h.cena_sluzby, "
                       "t.popis_zkrac, h.status_message"),
        sql, params);
    QHash<qint64, TReportRow> radky;
    TCena soucet;
    try {
        TDbStatement st(*m_conn, sql);
        for (int i = 0; i < params.size(); ++i)
            st.Bind(i + 1, params.at(i));
        while (st.Step()) {
            const TCena cena = Castka(st, 4) + Castka(st, 5);
            soucet += cena;
            radky.insert(st.Int(0),
                         TReportRow{{st.Text(1), st.Text(2), st.Text(3),
                                     cena.Zobraz(m_locale) + QStringLiteral(" Kč"), st.Text(6), st.Text(7)}});
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return false;
    }
    QList<TReportRow> rows;
    // Items the query no longer returns are left out, while the sum counts only what the query
    // returned.
    for (qint64 p : m_poradi) {
        const auto it = radky.constFind(m_ids[size_t(p)]);
        if (it != radky.constEnd())
            rows << *it;
    }
    // Resetting the document first leaves no field from a previous print.
    doc = {};
    doc.title = QStringLiteral("Přehled za období ") + od + QStringLiteral(" - ") + po;
    doc.columns = {{QStringLiteral("Datová schránka"), 1.2}, {QStringLiteral("Čárový kód adresáta"), 1.2},
                   {QStringLiteral("Podací číslo"), 1.2},    {QStringLiteral("Cena"), 0.8, Qt::AlignRight},
                   {QStringLiteral("Typ poštovného"), 1.4},  {QStringLiteral("Stav"), 2.4}};
    doc.groups = {TReportDocument::PlainGroup(rows)};
    doc.summary = {{QStringLiteral("Počet zásilek:"), QString::number(rows.size())},
                   {QStringLiteral("Cena celkem:"), soucet.Zobraz(m_locale) + QStringLiteral(" Kč")}};
    doc.orientation = QPageLayout::Landscape;
    doc.pdfTitle = QStringLiteral("KVARN - prehled");
    doc.pdfSubject = QStringLiteral("KVARN - prehled");
    return true;
}

TKVARNPrehledData TKVARNPrehledModel::Polozka(int row) const
{
    return Radek(PolozkaRadku(row)).d;
}

// A non-zero internal id marks a file row whose item is the id minus one.
std::optional<TKVARNPrehledData> TKVARNPrehledModel::PolozkaIndexu(const QModelIndex& index) const
{
    if (!index.isValid())
        return std::nullopt;
    if (index.internalId() != 0)
        return Radek(qint64(index.internalId() - 1)).d;
    return Polozka(index.row());
}

// Top-level indexes carry internal id 0 and file rows carry item + 1, so 0 stays free. Children
// exist only under top-level parents.
QModelIndex TKVARNPrehledModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= kSloupcu)
        return {};
    if (!parent.isValid())
        return row < int(m_ids.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0)
        return {};
    const qint64 polozka = PolozkaRadku(parent.row());
    // Before fetchMore the list is empty, so no child index exists yet.
    if (row >= m_soubory.value(polozka).seznam.size())
        return {};
    return createIndex(row, column, quintptr(polozka + 1));
}

// The parent's row is looked up through m_radky, so it follows the current sort.
QModelIndex TKVARNPrehledModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(Zobrazeny(qint64(child.internalId() - 1)), 0, quintptr(0));
}

// Only column 0 of a top-level row has children; value() on an unread item gives an empty list.
int TKVARNPrehledModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_ids.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(m_soubory.value(PolozkaRadku(parent.row())).seznam.size());
}

int TKVARNPrehledModel::columnCount(const QModelIndex&) const
{
    return kSloupcu;
}

// Reports children until the files are read, so the expander shows; afterwards only when there is
// at least one file.
bool TKVARNPrehledModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_ids.empty();
    if (parent.internalId() != 0 || parent.column() != 0)
        return false;
    const auto it = m_soubory.constFind(PolozkaRadku(parent.row()));
    return it == m_soubory.constEnd() || !it->nacteny || !it->seznam.isEmpty();
}

// Only top-level rows fetch, and only once each.
bool TKVARNPrehledModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || parent.internalId() != 0 || !m_conn)
        return false;
    return !m_soubory.value(PolozkaRadku(parent.row())).nacteny;
}

// nacteny is set before the query, so a failed read is not retried and the item simply has no
// files.
void TKVARNPrehledModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const qint64 polozka = PolozkaRadku(parent.row());
    // Files are matched by the item's XML file name, which may itself cost a page read through
    // Radek.
    const QString xml = Radek(polozka).d.pXMLFileName;
    m_soubory[polozka].nacteny = true;
    QList<TKVARNPrehledData> soubory;
    const QString sql =
        QStringLiteral("SELECT soubor,poradi,pocet_stran,typtisku,konverze,poradove_cislo_dolozky FROM "
                       "kvarn_soubory WHERE xmlsoubor = ? ORDER BY poradi");
    try {
        TDbStatement st(*m_conn, sql);
        st.Bind(1, xml);
        while (st.Step()) {
            TKVARNPrehledData s;
            s.pXMLFileName = xml;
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
    // With no files, hasChildren turns false, and dataChanged makes the view redraw the row
    // without its expander.
    if (soubory.isEmpty()) {
        // The expander goes away.
        Q_EMIT dataChanged(parent, parent);
        return;
    }
    // Children hang off column 0, so the insert is announced on that sibling whichever column was
    // expanded.
    beginInsertRows(parent.siblingAtColumn(0), 0, int(soubory.size()) - 1);
    m_soubory[polozka].seznam = std::move(soubory);
    endInsertRows();
}

// Maps a TSloupec column to the row's text; unknown columns are empty.
QString TKVARNPrehledModel::Text(const TRadek& r, int column) const
{
    const TKVARNPrehledData& d = r.d;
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
        return d.pCena;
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

// A file row shows one line in column 0: file, print type and conversion, plus the clause number
// when there is one.
QVariant TKVARNPrehledModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() != 0) {
        if (role != Qt::DisplayRole || index.column() != 0)
            return {};
        // value() turns an out-of-range row into a blank entry.
        const TKVARNPrehledData s = m_soubory.value(qint64(index.internalId() - 1)).seznam.value(index.row());
        QString t = s.sPdfFileName.str() + QStringLiteral(", ") + s.sTyptisku.str() + QStringLiteral(", ") +
                    s.sKonverze.str();
        if (!s.sPoradove_cislo_dolozky.isEmpty())
            t += QStringLiteral(", ") + s.sPoradove_cislo_dolozky.str();
        return t;
    }
    switch (role) {
    case Qt::DisplayRole:
        // Display and background reads go through Radek, so scrolling is what loads pages.
        return Text(Radek(PolozkaRadku(index.row())), index.column());
    case Qt::BackgroundRole:
        return Radek(PolozkaRadku(index.row())).barva;
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return index.column() == kCena ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

// The names must stay in TSloupec order.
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
    // One SQL expression per column. The price has none, so it cannot be sorted, and kListu reads
    // two columns that are joined like the display.
    static const char* const vyrazy[kSloupcu] = {
        "h.odeslano",    "h.dmID",          "h.adr_carovy_kod",
        "h.podaci_kod",  nullptr,           "h.pocet_listu, h.pocet_stran",
        "t.popis_zkrac", "h.status_message"};
    if (column < 0 || column >= kSloupcu || !vyrazy[column] || m_ids.empty() || !m_conn)
        return;
    // The cells of the column, read for every item of the filter.
    QString sql;
    QVariantList params;
    // The same filter query, selecting just the rowid and the sort column for every item.
    SestavDotaz(m_filtr, QStringLiteral("h.rowid, ") + QLatin1String(vyrazy[column]), sql, params);
    QHash<qint64, QString> bunky;
    bunky.reserve(qsizetype(m_ids.size()));
    try {
        TDbStatement st(*m_conn, sql);
        for (int i = 0; i < params.size(); ++i)
            st.Bind(i + 1, params.at(i));
        while (st.Step())
            bunky.insert(st.Int(0),
                         column == kListu ? st.Text(1) + QStringLiteral(" / ") + st.Text(2) : st.Text(1));
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return;
    }
    std::vector<TKlic> klice;
    klice.reserve(m_ids.size());
    // klice is indexed by item, which is what m_poradi holds.
    for (qint64 id : m_ids)
        klice.push_back(Klic(bunky.value(id)));

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Top-level persistent indexes are remembered by item; file rows are marked -1 and rebuilt
    // from their row under the moved parent.
    const QModelIndexList stare = persistentIndexList();
    QList<qint64> staraPolozka;
    for (const QModelIndex& i : stare)
        staraPolozka << (i.internalId() != 0 ? -1 : PolozkaRadku(i.row()));
    // Stable: a column's equal cells keep the order of the query (newest first).
    std::stable_sort(m_poradi.begin(), m_poradi.end(), [&](qint64 a, qint64 b) {
        const int c = Porovnej(klice[size_t(a)], klice[size_t(b)]);
        // Descending uses c > 0 rather than reversing, so equal cells keep the query order in both
        // directions.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    // Rebuilds m_radky as the inverse of the new m_poradi before any index is remapped.
    for (size_t r = 0; r < m_poradi.size(); ++r)
        m_radky[size_t(m_poradi[r])] = int(r);
    QModelIndexList nove;
    for (int i = 0; i < stare.size(); ++i) {
        const QModelIndex& s = stare.at(i);
        nove << (staraPolozka.at(i) < 0
                     ? index(s.row(), s.column(), parent(s))
                     : createIndex(Zobrazeny(staraPolozka.at(i)), s.column(), quintptr(0)));
    }
    // parent() here already reads the new m_radky, so file rows follow their item.
    changePersistentIndexList(stare, nove);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace kres::kvarn

// Its meta-object in its own object file: programs that only read rows never link the model.
#include "moc_KVARNPrehledModel.cpp"
