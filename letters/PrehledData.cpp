/*
 * Reads overview rows into TPrehledData, formats one row for the clipboard, and loads a whole
 * overview into a list. NactiPrehled joins PrehledSelect, PrehledFrom and the condition's WHERE
 * text, binds every named value of the condition, and converts each result row with PrehledRadek.
 * A database error leaves the list empty and the message in `chyba`.
 */
#include "letters/PrehledData.h"

#include "core/Logging.h"
#include "db/Sqlite.h"

#include <QLocale>

namespace kres::letters {

TPrehledData PrehledRadek(const TDbStatement& st)
{
    TPrehledData d;
    // Indices follow the column order of PrehledSelect. Column 0 becomes the code that Stornovana
    // compares with 50.
    d.pCodeError = int(st.Int(0));
    d.pKodZasilky = st.Text(1).left(50);
    d.pCenaN = CenaZDb(st, 2);
    // The price is kept twice: as TCena for sums, and as text in the current QLocale cut to 30
    // characters for the grid.
    d.pCena = d.pCenaN.Zobraz(QLocale()).left(30);
    d.pDatPodani = st.Text(3).left(50);
    d.pVyplatne = st.Text(4).left(50);
    // The short postage text and the separate sheet and page counts are not cut, because the
    // printed overviews use them as they are.
    d.pVyplatneZkrac = st.Text(5);
    d.pPlistu = st.Text(6);
    d.pPstran = st.Text(7);
    // For example, "3" and "5" give "3 / 5".
    d.pListu = (d.pPlistu + QStringLiteral(" / ") + d.pPstran).left(30);
    d.pPodCislo = st.Text(8).left(20);
    d.pPosta = st.Text(9).left(30);
    d.pDatOdeslani = st.Text(10).left(50);
    d.pIdKosik = st.Text(11).left(20);
    d.pPdf = st.Text(12);
    return d;
}

QString TPrehledData::TextDoSchranky() const
{
    // Lines are joined with CR alone, and the last (Storno) line has no line end.
    const QChar cr = u'\r';
    return QStringLiteral("Datum podání: ") + pDatPodani + cr + QStringLiteral("Datum odeslání: ") +
           pDatOdeslani + cr + QStringLiteral("Číslo košíku: ") + pIdKosik + cr +
           QStringLiteral("Kód objednávky: ") + pKodZasilky + cr + QStringLiteral("Podací číslo: ") +
           pPodCislo + cr + QStringLiteral("Cena: ") + pCena + cr + QStringLiteral("Listů / stran: ") +
           pListu + cr + QStringLiteral("Typ výplatného: ") + pVyplatne + cr +
           QStringLiteral("Podací pošta: ") + pPosta + cr + QStringLiteral("Storno: ") +
           (Stornovana() ? QStringLiteral("Ano") : QStringLiteral("Ne"));
}

bool NactiPrehled(TDbConnection& conn, const TPrehledPodminka& podminka, QList<TPrehledData>& rows,
                  QString& chyba)
{
    rows.clear();
    chyba.clear();
    // An empty condition returns true with no rows and never touches the database.
    if (podminka.prazdna)
        return true;
    try {
        // The WHERE text has no leading space, so one is inserted. rowid breaks ties among items
        // sent at the same time.
        TDbStatement st(conn, PrehledSelect() + u' ' + PrehledFrom() + u' ' + podminka.where +
                                  QStringLiteral(" ORDER BY velmora.odeslano DESC,velmora.rowid DESC"));
        for (auto it = podminka.params.cbegin(); it != podminka.params.cend(); ++it)
            st.Bind(it.key(), it.value());
        while (st.Step())
            rows.append(PrehledRadek(st));
    } catch (const TDbError& e) {
        // No partial list is returned: any rows read before the error are dropped.
        rows.clear();
        chyba = e.Message();
        GetLog().Error(kres::logtags::SQL, QStringLiteral("Přehled zásilek: ") + e.Message());
        return false;
    }
    return true;
}

} // namespace kres::letters
