/*
 * Turns one letter's entered values into SQL and runs it. PrikazyPolozky builds one INSERT into
 * `velmora` and one into `brelk_soubory` per file. Each INSERT is assembled by a TInsert, which
 * keeps column names, placeholders and bound values in step. ZapisPrikazy executes the whole list
 * inside one transaction. NovyKlic draws keys from VytvorKlic until one is not yet an `xmlsoubor`
 * of `velmora`, and Cislo turns code text into the integers those columns hold.
 */
#include "letters/VelmoraZapis.h"

#include "db/SqlDataModule.h"
#include "db/Sqlite.h"
#include "letters/Kontroly.h"

namespace kres::letters {

namespace {

// Sender columns in the order of TVelmoraPolozka::odesilatel; PrikazyPolozky pairs them by index,
// so the two orders must change together.
const QStringList kOdsSloupce = {QStringLiteral("odesilatel_firma"), QStringLiteral("odesilatel_osoba"),
                                 QStringLiteral("odesilatel_ulice"), QStringLiteral("odesilatel_cpop"),
                                 QStringLiteral("odesilatel_cori"),  QStringLiteral("odesilatel_obec"),
                                 QStringLiteral("odesilatel_psc")};
const QStringList kAdrSloupce = {QStringLiteral("adresat_osloveni"), QStringLiteral("adresat_firma"),
                                 QStringLiteral("adresat_osoba"),    QStringLiteral("adresat_ulice"),
                                 QStringLiteral("adresat_cpop"),     QStringLiteral("adresat_cori"),
                                 QStringLiteral("adresat_obec"),     QStringLiteral("adresat_psc")};
const QStringList kOknaSloupce = {QStringLiteral("ods_x"),     QStringLiteral("ods_y"),
                                  QStringLiteral("ods_width"), QStringLiteral("ods_height"),
                                  QStringLiteral("adr_x"),     QStringLiteral("adr_y"),
                                  QStringLiteral("adr_width"), QStringLiteral("adr_height")};

// Builds "INSERT INTO t (a,b) VALUES (:a,:b);" from column/value pairs; a
// value given as SQL (datetime('now')) is written into the text.
struct TInsert
{
    QStringList cols;
    QStringList vals;
    QVariantMap params;

    // Every column gets a placeholder named after it, and its value goes into `params` under the
    // column name. For example, add("kodchyby", 0) yields column kodchyby, text ":kodchyby" and
    // params {kodchyby: 0}. A column added twice appears twice in the text, while the map keeps
    // only the later value.
    void add(const QString& col, const QVariant& v)
    {
        cols << col;
        vals << u':' + col;
        params.insert(col, v);
    }
    // The SQL goes into the statement text as given and nothing is bound, so only fixed
    // expressions belong here, never user values.
    void addSql(const QString& col, const QString& sql)
    {
        cols << col;
        vals << sql;
    }
    // With add("a", 1) and addSql("b", "datetime('now')") on table t this gives "INSERT INTO t
    // (a,b) VALUES (:a,datetime('now'));" with params {a: 1}.
    TPrikaz make(const QString& table) const
    {
        return {
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(table, cols.join(u','), vals.join(u',')),
            params};
    }
};

// A list shorter than the column list fills the remaining columns with an empty string rather than
// failing.
QString At(const QStringList& l, int i)
{
    return i < l.size() ? l[i] : QString();
}

} // namespace

// The text is trimmed first, so " 42 " becomes the integer 42; text that does not parse, such as
// "42a", is passed on unchanged as a string.
QVariant Cislo(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

QList<TPrikaz> PrikazyPolozky(const TVelmoraPolozka& p, const QList<TSouborPolozky>& soubory, TFormular f,
                              const QString& kodzak)
{
    // Both forms write the same item columns, except that bulk letters may leave out the sender or
    // addressee; the branches below only order the middle four columns differently.
    const bool hromadny = f == TFormular::Hromadny;
    TInsert v;
    v.add(QStringLiteral("kodzak"), 2327);
    v.add(QStringLiteral("kodzakzak"), Cislo(p.kodzakzak));
    v.add(QStringLiteral("id_registrace"), Cislo(p.id_registrace));
    v.add(QStringLiteral("xmlsoubor"), p.xmlsoubor);
    v.add(QStringLiteral("xmlsoubor_dodzak"), p.xmlsoubor);
    v.add(QStringLiteral("typvyplatneho"), p.typvyplatneho);
    v.add(QStringLiteral("typtisku"), p.typtisku);
    v.add(QStringLiteral("kodchyby"), 0);
    v.add(QStringLiteral("pstran"), p.pstran);
    v.add(QStringLiteral("plistu"), p.plistu);
    v.add(QStringLiteral("uzivatel"), p.uzivatel);
    v.add(QStringLiteral("carovy_kod_adresata"), p.carovy_kod_adresata);
    v.add(QStringLiteral("obalkac4"), p.obalkac4 ? 1 : 0);
    // 30 marks a row whose document is still being written; the batch writer later moves it to 40
    // or 36.
    v.add(QStringLiteral("zpracovani"), 30);
    v.addSql(QStringLiteral("zmeneno"), QStringLiteral("datetime('now')"));
    v.add(QStringLiteral("logo"), p.logo.isEmpty() ? QVariant() : QVariant(p.logo));
    if (hromadny) {
        v.add(QStringLiteral("sluzba_apost"), p.sluzba_apost);
        v.add(QStringLiteral("druh_zasilky"), p.druh_zasilky);
        v.add(QStringLiteral("typadr"), p.typadr);
        v.add(QStringLiteral("typods"), p.typods);
    } else {
        v.add(QStringLiteral("typadr"), p.typadr);
        v.add(QStringLiteral("typods"), p.typods);
        v.add(QStringLiteral("sluzba_apost"), p.sluzba_apost);
        v.add(QStringLiteral("druh_zasilky"), p.druh_zasilky);
    }
    // The one-off form always writes the sender and addressee columns. A bulk item writes each
    // group only when its flag is set, leaving the omitted columns to the table's defaults.
    if (!hromadny || p.sOdesilatelem)
        for (int i = 0; i < kOdsSloupce.size(); ++i)
            v.add(kOdsSloupce[i], At(p.odesilatel, i));
    if (!hromadny || p.sAdresatem)
        for (int i = 0; i < kAdrSloupce.size(); ++i)
            v.add(kAdrSloupce[i], At(p.adresat, i));
    v.add(QStringLiteral("adresat_iso"), p.adresat_iso);
    v.add(QStringLiteral("poukazka"), p.poukazka ? 1 : 0);
    // Hodnoty and PoukazkaSloupce are both 18 long and in the same order, so value i lands in
    // column i.
    if (p.poukazka) {
        const QStringList hodnoty = p.pk.Hodnoty();
        for (int i = 0; i < PoukazkaSloupce().size(); ++i)
            v.add(PoukazkaSloupce()[i], hodnoty[i]);
    }

    QList<TPrikaz> out{v.make(QStringLiteral("velmora"))};
    for (const TSouborPolozky& s : soubory) {
        TInsert r;
        // The file row holds two cleanings of the same name. `soubor` has the position prefixed:
        // position 2 gives "2_" followed by the name as CistyNazev leaves it within kLimitSoubor.
        // `soubor_dodzak` has no prefix and its own limit.
        const QString cisty = CistyNazev(s.nazev, kLimitSoubor);
        r.add(QStringLiteral("soubor"), QString::number(s.poradi) + u'_' + cisty);
        r.add(QStringLiteral("soubor_dodzak"), CistyNazev(s.nazev, kLimitSouborDodzak));
        r.add(QStringLiteral("xmlsoubor"), p.xmlsoubor);
        r.add(QStringLiteral("poradi"), s.poradi);
        r.add(QStringLiteral("pocet_stran"), s.pocet_stran);
        r.add(QStringLiteral("typtisku"), s.typtisku);
        r.add(QStringLiteral("kodzak"), Cislo(kodzak));
        r.add(QStringLiteral("cesta"), s.cesta);
        if (s.sOkny) {
            for (int i = 0; i < 4; ++i)
                r.add(kOknaSloupce[i], s.ods[i]);
            for (int i = 0; i < 4; ++i)
                r.add(kOknaSloupce[4 + i], s.adr[i]);
        }
        out << r.make(QStringLiteral("brelk_soubory"));
    }
    return out;
}

int ZapisPrikazy(TDbConnection& conn, const QList<TPrikaz>& prikazy, QString& chyba)
{
    // Kept outside the try so that the catch can log the text of the statement that failed.
    QString sql;
    try {
        // Commit is reached only when every statement ran; a TDbError from any of them skips it,
        // and other exception types are not caught here.
        TDbTransaction tr(conn);
        for (const TPrikaz& p : prikazy) {
            sql = p.sql;
            TDbStatement st(conn, p.sql);
            for (auto it = p.params.cbegin(); it != p.params.cend(); ++it)
                st.Bind(it.key(), it.value());
            st.Execute();
        }
        tr.Commit();
        return 0;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        chyba = e.Message() + QStringLiteral(", ") + TDbError::ClassName();
        return -1;
    }
}

// Checks at most 20 keys; if all 20 are taken, a 21st is made and returned unchecked. A query
// error also returns the key as it stands.
QString NovyKlic(TDbConnection& conn)
{
    QString key = VytvorKlic();
    for (int i = 0; i < 20; ++i) {
        try {
            TDbStatement st(conn, QStringLiteral("SELECT 1 FROM velmora WHERE xmlsoubor = :k"));
            st.Bind(QStringLiteral(":k"), key);
            if (!st.Step())
                return key;
        } catch (const TDbError&) {
            return key; // storing will report the database's trouble
        }
        key = VytvorKlic();
    }
    return key;
}

} // namespace kres::letters
