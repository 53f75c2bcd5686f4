/*
 * Reads and writes the recipient and sender books, the country table and the logo rows through
 * statements built from fixed table and column lists. Kniha supplies each book's table and id
 * column, and the column arrays decide both the statement text and the binding order, so
 * TZapisAdres's insert and update and the readers agree on positions. Reads of many ids run in
 * chunks of bound ids, and the results are then put back into the caller's id order, with empty
 * records filling the gaps. Deletions that touch logos first collect the file names, then delete
 * the rows, and only then remove files that no row still names.
 */
#include "addresses/AddressStore.h"

#include "addresses/LogoFiles.h"

#include <algorithm>

#include <QFile>
#include <QHash>
#include <QSet>

#include <span>

namespace kres::addr {

namespace {

// Bound ids per statement; well below the engine's parameter limit.
constexpr size_t kIdsNaDotaz = 500;

// Builds the placeholder list for an IN clause: n = 3 gives "?,?,?". The callers' loops only run
// with n of at least one.
QString zastupci(size_t n)
{
    QString s;
    s.reserve(int(n) * 2);
    for (size_t i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Removes logo files that no remaining row refers to.
void smazSouboryLog(TDbConnection& conn, const QString& logoDir, const QStringList& soubory)
{
    // Each name is counted against the whole loga table, so a file still named by another logo
    // row, even one of another sender, is kept.
    for (const QString& s : soubory) {
        TDbStatement st(conn, QStringLiteral("SELECT count(*) FROM loga WHERE soubor = :s"));
        st.Bind(QStringLiteral(":s"), s);
        if (st.Step() && st.Int(0) > 0)
            continue;
        const QString cesta = CestaLoga(logoDir, s);
        // When CestaLoga returns an empty path, the file is left alone.
        if (!cesta.isEmpty())
            QFile::remove(cesta);
    }
}

// Ties a column name to the TAdresaPole member that holds its value, so one table drives the
// statement text, the binding and the reading.
struct TSloupec
{
    const char* nazev;
    QString TAdresaPole::*pole;
};

// The columns each book writes, in statement order.
constexpr TSloupec kSloupceAdresatu[] = {
    {"osloveni", &TAdresaPole::osloveni}, {"firma", &TAdresaPole::firma}, {"osoba", &TAdresaPole::osoba},
    {"ulice", &TAdresaPole::ulice},       {"cp", &TAdresaPole::cp},       {"co", &TAdresaPole::co},
    {"obec", &TAdresaPole::obec},         {"psc", &TAdresaPole::psc},     {"iso", &TAdresaPole::iso}};
// Senders write no salutation and no country, so this list has no osloveni and no iso. Each
// entry's position is its placeholder number.
constexpr TSloupec kSloupceOdesilatelu[] = {{"firma", &TAdresaPole::firma}, {"osoba", &TAdresaPole::osoba},
                                            {"ulice", &TAdresaPole::ulice}, {"cp", &TAdresaPole::cp},
                                            {"co", &TAdresaPole::co},       {"obec", &TAdresaPole::obec},
                                            {"psc", &TAdresaPole::psc}};

std::span<const TSloupec> sloupce(TAdresar a)
{
    if (a == TAdresar::Adresati)
        return kSloupceAdresatu;
    return kSloupceOdesilatelu;
}

// For recipients the statement is "INSERT INTO adresati (osloveni, …, iso) VALUES (?,…,?)" with
// nine placeholders. For senders the id column comes first with a subquery value, so the seven
// placeholders still start at 1 and match bind's numbering.
QString vlozSql(TAdresar a)
{
    const TKniha& k = Kniha(a);
    QStringList nazvy;
    QStringList hodnoty;
    if (a == TAdresar::Odesilatele) {
        // The id in the statement itself: taking it and using it cannot be split by another writer.
        nazvy << QString::fromLatin1(k.id);
        // An empty table gives ifnull(NULL, 0) + 1 = 1; a table whose highest id is 41 gives 42.
        hodnoty << QStringLiteral("(SELECT ifnull(MAX(%1), 0) + 1 FROM %2)")
                       .arg(QString::fromLatin1(k.id), QString::fromLatin1(k.tabulka));
    }
    for (const TSloupec& s : sloupce(a)) {
        nazvy << QString::fromLatin1(s.nazev);
        hodnoty << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QString::fromLatin1(k.tabulka), nazvy.join(QStringLiteral(", ")), hodnoty.join(u','));
}

// The id placeholder follows all the column placeholders: it is position 10 for recipients and 8
// for senders, which Uloz relies on.
QString ulozSql(TAdresar a)
{
    const TKniha& k = Kniha(a);
    QStringList prirazeni;
    for (const TSloupec& s : sloupce(a))
        prirazeni << QString::fromLatin1(s.nazev) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
        .arg(QString::fromLatin1(k.tabulka), prirazeni.join(QStringLiteral(", ")), QString::fromLatin1(k.id));
}

} // namespace

// ---------------------------------------------------------------- the books

const TKniha& Kniha(TAdresar adresar)
{
    // These are static records, so the returned reference stays valid for the whole run.
    static constexpr TKniha adresati{"adresati", "adresati_id"};
    static constexpr TKniha odesilatele{"odesilatele", "odesilatele_id"};
    return adresar == TAdresar::Adresati ? adresati : odesilatele;
}

// Both statements are prepared here from the book's column list, so one object can insert or
// update many rows without preparing them again.
TZapisAdres::TZapisAdres(TDbConnection& conn, TAdresar adresar, TBezStatu bezStatu)
    : m_conn(conn), m_adresar(adresar), m_bezStatu(bezStatu), m_vloz(conn, vlozSql(adresar)),
      m_uloz(conn, ulozSql(adresar))
{
}

// Reset clears the previous row's state before rebinding, and values are bound in column-list
// order starting at prvni. An empty country becomes NULL only in TBezStatu::Null mode. For senders
// the iso test never matches, because their list has no iso entry.
void TZapisAdres::bind(TDbStatement& st, int prvni, const TAdresaPole& p)
{
    st.Reset();
    int i = prvni;
    for (const TSloupec& s : sloupce(m_adresar)) {
        const QString& hodnota = p.*s.pole;
        if (s.pole == &TAdresaPole::iso && hodnota.isEmpty() && m_bezStatu == TBezStatu::Null)
            st.BindNull(i++);
        else
            st.Bind(i++, hodnota);
    }
}

qint64 TZapisAdres::Vloz(const TAdresaPole& p)
{
    bind(m_vloz, 1, p);
    m_vloz.Execute();
    // The id is the connection's last inserted row, so it must be read right after Execute, before
    // any other insert on the same connection.
    return m_conn.LastInsertRowId();
}

void TZapisAdres::Uloz(qint64 id, const TAdresaPole& p)
{
    bind(m_uloz, 1, p);
    // The id is bound after the column values, which matches the WHERE placeholder of ulozSql.
    m_uloz.Bind(int(sloupce(m_adresar).size()) + 1, id);
    m_uloz.Execute();
}

bool Existuje(TDbConnection& conn, TAdresar adresar, qint64 id)
{
    const TKniha& k = Kniha(adresar);
    TDbStatement st(conn, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                              .arg(QString::fromLatin1(k.tabulka), QString::fromLatin1(k.id)));
    st.Bind(1, id);
    return st.Step();
}

std::optional<TAdresaPole> NactiZaznam(TDbConnection& conn, TAdresar adresar, qint64 id)
{
    if (adresar == TAdresar::Adresati)
        return NactiAdresata(conn, id);
    const std::optional<TODSData> d = NactiOdesilatele(conn, id);
    if (!d)
        return std::nullopt;
    // Senders have no country, so the iso field is left empty.
    return TAdresaPole{d->Osloveni, d->Firma, d->Osoba, d->Ulice, d->CP, d->CO, d->Obec, d->PSC, QString()};
}

// ---------------------------------------------------------------- countries

QList<TStat> NactiStaty(TDbConnection& conn)
{
    QList<TStat> out;
    TDbStatement st(conn, QStringLiteral("SELECT iso, nazev_statu FROM staty ORDER BY nazev_statu"));
    while (st.Step())
        out.append({st.Text(0), st.Text(1)});
    return out;
}

QList<TISOStaty> NactiISOStaty(TDbConnection& conn)
{
    QList<TISOStaty> out;
    // The home country comes first with fixed flags and no world flag, ahead of the table's rows
    // sorted by name.
    TISOStaty cz;
    cz.iso = QStringLiteral("CZ");
    cz.nazev = QStringLiteral("Česká Republika");
    cz.dodejka = cz.dolv = cz.doporucene = cz.eu = 1;
    cz.svet = 0;
    out.append(cz);
    TDbStatement st(conn,
                    QStringLiteral("SELECT iso, nazev_statu, dodejka, do_vl_rukou, doporucene, eu, svet "
                                   "FROM staty ORDER BY nazev_statu"));
    while (st.Step()) {
        TISOStaty s;
        s.iso = st.Text(0);
        s.nazev = st.Text(1);
        // Every flag except dolv collapses to 0 or 1, so a stored 5 reads as 1.
        s.dodejka = quint8(st.Int(2) ? 1 : 0);
        // The postage rule tells 1 from 2 here, so the value stays as stored.
        s.dolv = quint8(std::clamp<qint64>(st.Int(3), 0, 255));
        s.doporucene = quint8(st.Int(4) ? 1 : 0);
        s.eu = quint8(st.Int(5) ? 1 : 0);
        s.svet = quint8(st.Int(6) ? 1 : 0);
        out.append(s);
    }
    return out;
}

// ---------------------------------------------------------------- recipients

std::vector<qint64> AdresatiIds(TDbConnection& conn, const QString& hledat)
{
    std::vector<qint64> ids;
    // An empty search text lists every recipient. Otherwise the text is wrapped in % on both
    // sides, so "abe" matches a firm or person "Labe" at any position.
    const bool filtr = !hledat.isEmpty();
    // The id breaks ties between equal firm names, so repeated calls give the same order.
    TDbStatement st(conn,
                    filtr ? QStringLiteral("SELECT adresati_id FROM adresati WHERE firma LIKE :p OR "
                                           "osoba LIKE :p ORDER BY firma, adresati_id")
                          : QStringLiteral("SELECT adresati_id FROM adresati ORDER BY firma, adresati_id"));
    if (filtr)
        st.Bind(QStringLiteral(":p"), QString(QLatin1Char('%') + hledat + QLatin1Char('%')));
    while (st.Step())
        ids.push_back(st.Int(0));
    return ids;
}

QList<TAdresatRadek> NactiAdresaty(TDbConnection& conn, const std::vector<qint64>& ids)
{
    // Rows are gathered by id because the IN query returns them in no set order; the second pass
    // restores the order of ids.
    QHash<qint64, TAdresatRadek> podleId;
    podleId.reserve(qsizetype(ids.size()));
    QStringList sloupceSeznamu;
    for (const TSloupec& s : kSloupceAdresatu)
        sloupceSeznamu << QString::fromLatin1(s.nazev);
    const QString nazvy = sloupceSeznamu.join(QStringLiteral(", "));
    // 1200 ids run as three statements with 500, 500 and 200 placeholders.
    for (size_t from = 0; from < ids.size(); from += kIdsNaDotaz) {
        const size_t n = std::min(kIdsNaDotaz, ids.size() - from);
        TDbStatement st(
            conn, QStringLiteral("SELECT adresati_id, %1, (SELECT nazev_statu FROM staty WHERE staty.iso = "
                                 "adresati.iso LIMIT 1) FROM adresati WHERE adresati_id IN (%2)")
                      .arg(nazvy, zastupci(n)));
        for (size_t i = 0; i < n; ++i)
            st.Bind(int(i) + 1, ids[from + i]);
        while (st.Step()) {
            TAdresatRadek r;
            r.id = st.Int(0);
            int sloupec = 1;
            for (const TSloupec& s : kSloupceAdresatu)
                r.pole.*s.pole = st.Text(sloupec++);
            // The country-name column follows the nine field columns and is ignored for rows with
            // an empty code.
            r.nazevStatu = r.pole.iso.isEmpty() ? QString() : st.Text(sloupec);
            r.nacteno = true;
            podleId.insert(r.id, r);
        }
    }
    QList<TAdresatRadek> out;
    out.reserve(qsizetype(ids.size()));
    // An id with no row gets a record with only its id set and nacteno false. The result therefore
    // has one entry per requested id, repeated ids included.
    for (qint64 id : ids) {
        auto it = podleId.constFind(id);
        if (it != podleId.constEnd()) {
            out.append(*it);
        } else {
            TAdresatRadek chybi;
            chybi.id = id;
            out.append(chybi);
        }
    }
    return out;
}

std::optional<TAdresaPole> NactiAdresata(TDbConnection& conn, qint64 id)
{
    // Reuses the batch reader with one id; a missing row comes back with nacteno false and yields
    // nullopt.
    const QList<TAdresatRadek> r = NactiAdresaty(conn, {id});
    if (r.isEmpty() || !r.first().nacteno)
        return std::nullopt;
    return r.first().pole;
}

QString IsoAdresata(TDbConnection& conn, qint64 id)
{
    TDbStatement st(conn, QStringLiteral("SELECT iso FROM adresati WHERE adresati_id = :id"));
    st.Bind(QStringLiteral(":id"), id);
    // A missing row and a row with an empty code both give an empty string.
    return st.Step() ? st.Text(0) : QString();
}

qint64 VlozAdresata(TDbConnection& conn, const TAdresaPole& p)
{
    // Builds a writer for a single row, so both statements are prepared on every call. For many
    // rows, one TZapisAdres avoids preparing them again.
    return TZapisAdres(conn, TAdresar::Adresati).Vloz(p);
}

void UlozAdresata(TDbConnection& conn, qint64 id, const TAdresaPole& p)
{
    TZapisAdres(conn, TAdresar::Adresati).Uloz(id, p);
}

TVysledekMazani SmazAdresaty(TDbConnection& conn, const std::vector<qint64>& ids)
{
    TVysledekMazani r;
    // With no ids nothing is deleted, and the result has a count of 0 and chybneId 0.
    if (ids.empty())
        return r;
    try {
        // One transaction keeps a large deletion fast; a failure still keeps
        // the rows deleted before it, as deleting one by one would.
        TDbTransaction tr(conn);
        TDbStatement st(conn, QStringLiteral("DELETE FROM adresati WHERE adresati_id = :id"));
        for (qint64 id : ids) {
            try {
                st.Reset();
                st.Bind(QStringLiteral(":id"), id);
                st.Execute();
            } catch (const TDbError& e) {
                r.chybneId = id;
                r.chyba = e.Message();
                break;
            }
            ++r.smazano;
        }
        tr.Commit();
    } catch (const TDbError& e) {
        r.smazano = 0;
        r.chybneId = ids.front();
        r.chyba = e.Message();
    }
    return r;
}

// ---------------------------------------------------------------- senders

std::vector<qint64> OdesilateleIds(TDbConnection& conn, bool sestupne)
{
    std::vector<qint64> ids;
    // Descending order reverses both the firm and the id tie-breaker, so it gives the exact
    // reverse of the ascending list.
    TDbStatement st(conn, sestupne
                              ? QStringLiteral("SELECT odesilatele_id FROM odesilatele ORDER BY firma DESC, "
                                               "odesilatele_id DESC")
                              : QStringLiteral("SELECT odesilatele_id FROM odesilatele ORDER BY firma, "
                                               "odesilatele_id"));
    while (st.Step())
        ids.push_back(st.Int(0));
    return ids;
}

QList<TODSData> NactiOdesilatele(TDbConnection& conn, const std::vector<qint64>& ids)
{
    QHash<qint64, TODSData> podleId;
    for (size_t from = 0; from < ids.size(); from += kIdsNaDotaz) {
        const size_t n = std::min(kIdsNaDotaz, ids.size() - from);
        // pocetLogo counts the sender's rows in loga; logo_id is the sender's own column and is
        // read separately from that count.
        TDbStatement st(conn,
                        QStringLiteral("SELECT odesilatele_id, osloveni, firma, osoba, ulice, cp, co, obec, "
                                       "psc, logo_id, (SELECT count(*) FROM loga WHERE loga.odesilatele_id = "
                                       "odesilatele.odesilatele_id) AS pocetLogo FROM odesilatele "
                                       "WHERE odesilatele_id IN (%1)")
                            .arg(zastupci(n)));
        for (size_t i = 0; i < n; ++i)
            st.Bind(int(i) + 1, ids[from + i]);
        while (st.Step()) {
            TODSData d;
            d.Odesilatele_id = int(st.Int(0));
            d.Osloveni = st.Text(1);
            d.Firma = st.Text(2);
            d.Osoba = st.Text(3);
            d.Ulice = st.Text(4);
            d.CP = st.Text(5);
            d.CO = st.Text(6);
            d.Obec = st.Text(7);
            d.PSC = st.Text(8);
            d.Logo_id = int(st.Int(9));
            d.PocetLogo = int(st.Int(10));
            // The hash is keyed by the full 64-bit id, while the record stores the id as int.
            podleId.insert(st.Int(0), d);
        }
    }
    QList<TODSData> out;
    out.reserve(qsizetype(ids.size()));
    for (qint64 id : ids) {
        auto it = podleId.constFind(id);
        if (it != podleId.constEnd())
            out.append(*it);
        else
            out.append(TODSData{});
    }
    return out;
}

std::optional<TODSData> NactiOdesilatele(TDbConnection& conn, qint64 id)
{
    const QList<TODSData> r = NactiOdesilatele(conn, std::vector<qint64>{id});
    // A missing sender comes back as the default record, whose id 0 differs from the requested
    // one, so the result is nullopt.
    if (r.isEmpty() || r.first().Odesilatele_id != id)
        return std::nullopt;
    return r.first();
}

QList<TODSData> NactiLoga(TDbConnection& conn, qint64 odesilatelId)
{
    QList<TODSData> out;
    // Each logo becomes a TODSData with only the sender id, file name and logo id set. IsLogo then
    // holds when logo_id is nonzero and the file name is not empty.
    TDbStatement st(conn, QStringLiteral("SELECT soubor,logo_id FROM loga WHERE odesilatele_id = :id "
                                         "ORDER BY logo_id"));
    st.Bind(QStringLiteral(":id"), odesilatelId);
    while (st.Step()) {
        TODSData d;
        d.Odesilatele_id = int(odesilatelId);
        d.Logo_soubor = st.Text(0);
        d.Logo_id = int(st.Int(1));
        out.append(d);
    }
    return out;
}

std::vector<qint64> OdesilateleSLogy(TDbConnection& conn)
{
    std::vector<qint64> ids;
    // Each sender with at least one logo appears once; logo rows with no sender are skipped.
    TDbStatement st(
        conn, QStringLiteral("SELECT DISTINCT odesilatele_id FROM loga WHERE odesilatele_id IS NOT NULL"));
    while (st.Step())
        ids.push_back(st.Int(0));
    return ids;
}

qint64 VlozOdesilatele(TDbConnection& conn, const TAdresaPole& p)
{
    return TZapisAdres(conn, TAdresar::Odesilatele).Vloz(p);
}

void UlozOdesilatele(TDbConnection& conn, qint64 id, const TAdresaPole& p)
{
    TZapisAdres(conn, TAdresar::Odesilatele).Uloz(id, p);
}

void SmazLogo(TDbConnection& conn, const QString& logoDir, qint64 logoId)
{
    // The file names are read before the row is deleted, because afterwards no row names them.
    QStringList soubory;
    {
        TDbStatement st(conn, QStringLiteral("SELECT soubor FROM loga WHERE logo_id = :idlogo"));
        st.Bind(QStringLiteral(":idlogo"), logoId);
        while (st.Step())
            soubory << st.Text(0);
    }
    TDbStatement del(conn, QStringLiteral("DELETE FROM loga WHERE logo_id = :idlogo"));
    del.Bind(QStringLiteral(":idlogo"), logoId);
    del.Execute();
    // Only files that no other logo row still names are removed.
    smazSouboryLog(conn, logoDir, soubory);
}

void SmazOdesilatele(TDbConnection& conn, const QString& logoDir, qint64 odesilatelId)
{
    // The file names are collected before the transaction so they are still known after the rows
    // are deleted.
    QStringList soubory;
    {
        TDbStatement st(conn, QStringLiteral("SELECT soubor FROM loga WHERE odesilatele_id = :id"));
        st.Bind(QStringLiteral(":id"), odesilatelId);
        while (st.Step())
            soubory << st.Text(0);
    }
    {
        // The sender and its logo rows are deleted together. An exception from either deletion
        // leaves this function before any file is touched.
        TDbTransaction tr(conn);
        TDbStatement a(conn, QStringLiteral("DELETE FROM odesilatele WHERE odesilatele_id = :id"));
        a.Bind(QStringLiteral(":id"), odesilatelId);
        a.Execute();
        TDbStatement b(conn, QStringLiteral("DELETE FROM loga WHERE odesilatele_id = :id"));
        b.Bind(QStringLiteral(":id"), odesilatelId);
        b.Execute();
        tr.Commit();
    }
    smazSouboryLog(conn, logoDir, soubory);
}

} // namespace kres::addr

// Each field is assigned into its TFixedText and cut to the record's width: the postcode keeps at
// most 10 characters and the country code 2.
TAdrAdresar ToAdrAdresar(const TAdresaPole& p)
{
    TAdrAdresar a;
    a.Adr_osloveni = p.osloveni;
    a.Adr_firma = p.firma;
    a.Adr_osoba = p.osoba;
    a.Adr_ulice = p.ulice;
    a.Adr_cp = p.cp;
    a.Adr_co = p.co;
    a.Adr_obec = p.obec;
    a.Adr_psc = p.psc;
    a.Adr_iso = p.iso;
    return a;
}

// The sender record has no salutation field, so the salutation is dropped; the postcode keeps at
// most 5 characters.
TOdsAdresar ToOdsAdresar(const TODSData& d)
{
    TOdsAdresar o;
    o.Ods_firma = d.Firma;
    o.Ods_osoba = d.Osoba;
    o.Ods_ulice = d.Ulice;
    o.Ods_cp = d.CP;
    o.Ods_co = d.CO;
    o.Ods_obec = d.Obec;
    o.Ods_psc = d.PSC;
    return o;
}
