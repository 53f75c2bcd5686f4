/*
 * Reads and changes the basket's rows in the velmora and brelk_soubory tables. NactiKosik reads
 * one user's items in state 40 and joins typvyplatneho for each item's short postage description.
 * PocetSouboru and SouborPolozky let a view list an item's files by index. SmazPolozku removes an
 * item's rows from both tables in one transaction and only then deletes its document. SoucetCen
 * and CelkovaCenaText add up the price texts shown in the list and format the total.
 */
#include "letters/KosikPolozky.h"

#include "core/Logging.h"
#include "db/Sqlite.h"
#include "platform/FileUtils.h"

#include <QFile>

namespace kres::letters {

QList<TKosikData> NactiKosik(TDbConnection& conn, const QString& uzivatel)
{
    // The LEFT JOIN keeps items that have no matching postage type row. Sorting on xmlsoubor after
    // zmeneno keeps the order fixed when two items share a time. Column 5 is selected but not read
    // below.
    TDbStatement st(
        conn,
        QStringLiteral("SELECT velmora.xmlsoubor, velmora.pstran, velmora.plistu, velmora.poukazka, "
                       "velmora.obalkac4, velmora.typvyplatneho, velmora.cena_celkem, velmora.kodchyby, "
                       "velmora.strchyby, velmora.zmeneno, typvyplatneho.popis_zkrac FROM velmora LEFT JOIN "
                       "typvyplatneho ON typvyplatneho.typ = velmora.typvyplatneho AND "
                       "typvyplatneho.druh_zasilky = velmora.druh_zasilky AND typvyplatneho.sluzby = "
                       "velmora.sluzba_apost WHERE velmora.uzivatel = :u AND velmora.zpracovani = 40 "
                       "ORDER BY velmora.zmeneno, velmora.xmlsoubor"));
    st.Bind(QStringLiteral(":u"), uzivatel);
    QList<TKosikData> out;
    while (st.Step()) {
        TKosikData d;
        // Texts are cut to fixed widths: the key to 100 characters, the price to 20 and the
        // postage description to 50.
        d.pFileName = st.Text(0).trimmed().left(100);
        d.pStran = int(st.Int(1));
        d.pListu = int(st.Int(2));
        d.pPoukazka = int(st.Int(3));
        d.pObalkaC4 = int(st.Int(4));
        // A NULL price leaves pCena empty, and SoucetCen then counts it as nothing.
        d.pCena = st.IsNull(6) ? QString() : CenaZDb(st, 6).TextKratky().left(20);
        d.pCodeError = int(st.Int(7));
        d.pError = st.Text(8);
        // A time in any other format gives an invalid QDateTime, not an error.
        d.pZmeneno = QDateTime::fromString(st.Text(9), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        d.pTypVyplatneho = st.Text(10).left(50);
        out.append(d);
    }
    return out;
}

int PocetSouboru(TDbConnection& conn, const QString& key)
{
    TDbStatement st(conn, QStringLiteral("SELECT COUNT(*) C FROM brelk_soubory WHERE xmlsoubor = :f"));
    st.Bind(QStringLiteral(":f"), key);
    return st.Step() ? int(st.Int(0)) : 0;
}

QString SouborPolozky(TDbConnection& conn, const QString& key, int n)
{
    // OFFSET is zero-based, so n = 0 is the first file. Ties on poradi are broken by rowid, so the
    // same n gives the same file on every call. An n past the last file returns an empty string.
    TDbStatement st(conn,
                    QStringLiteral("SELECT soubor_dodzak FROM brelk_soubory WHERE xmlsoubor = :f ORDER BY "
                                   "poradi, rowid LIMIT 1 OFFSET :ofs"));
    st.Bind(QStringLiteral(":f"), key);
    st.Bind(QStringLiteral(":ofs"), n);
    return st.Step() ? st.Text(0) : QString();
}

bool SmazPolozku(TDbConnection& conn, const QString& dataDir, const QString& key, QString& chyba)
{
    try {
        // Both deletes run inside tr, and Commit is reached only when neither of them throws.
        TDbTransaction tr(conn);
        for (const char* sql :
             {"DELETE FROM velmora WHERE xmlsoubor = :k", "DELETE FROM brelk_soubory WHERE xmlsoubor = :k"}) {
            TDbStatement st(conn, QString::fromLatin1(sql));
            st.Bind(QStringLiteral(":k"), key);
            st.Execute();
        }
        tr.Commit();
    } catch (const TDbError& e) {
        chyba = e.Message();
        GetLog().Error(QStringLiteral("BRELK"), key + QStringLiteral(": ") + chyba);
        return false;
    }
    // The document is touched only after the commit succeeds. An empty path skips removal. The
    // result of remove is ignored, so a document that is already gone still gives true.
    const QString cesta = kres::platform::FileInFolder(dataDir, key);
    if (!cesta.isEmpty())
        QFile::remove(cesta);
    return true;
}

TCena SoucetCen(const QStringList& ceny)
{
    TCena soucet;
    // Texts that TCena::ZTextu cannot read are skipped. For example, "12,50", "" and "x" add only
    // the first.
    for (const QString& c : ceny)
        if (const std::optional<TCena> v = TCena::ZTextu(c))
            soucet += *v;
    return soucet;
}

QString CelkovaCenaText(TCena cena, const QLocale& locale)
{
    // The locale decides the number format, and " Kč" is always appended after it.
    return cena.Zobraz(locale) + QStringLiteral(" Kč");
}

} // namespace kres::letters
