/*
 * Builds the conditions and the shared query text of the overview of sent letters. Podminka always
 * limits items to the user and leaves out state 30, then adds one AND term for each filter that is
 * given. Every filter value is bound by name and never written into the SQL. prazdna stays true
 * until a filter adds a term, so a condition holding only the user lists nothing. PrehledSelect
 * and PrehledFrom give the columns and the join that PrehledRadek and the model rely on.
 */
#include "letters/PrehledFiltr.h"

namespace kres::letters {

TPrehledPodminka TPrehledFiltr::Podminka(const QString& uzivatel) const
{
    TPrehledPodminka p;
    // These two terms alone do not clear prazdna.
    p.where = QStringLiteral("WHERE velmora.uzivatel = :uziv AND velmora.zpracovani <> 30");
    p.params.insert(QStringLiteral(":uziv"), uzivatel);
    // The column and parameter names come only from the literals below. The bound value is
    // trimmed, so " 123 " binds "123".
    auto text = [&](const QString& value, const char* column, const char* param) {
        const QString v = value.trimmed();
        if (v.isEmpty())
            return;
        p.where += QStringLiteral(" AND velmora.%1 = %2").arg(QLatin1String(column), QLatin1String(param));
        p.params.insert(QLatin1String(param), v);
        p.prazdna = false;
    };
    text(kodObjednavky, "kodpodzak", ":kod");
    text(podaciCislo, "podcislo", ":podcislo");
    text(cisloKosiku, "id_kosik", ":kosik");
    // With both dates the range is BETWEEN, which includes both ends. With one date, :den gets
    // whichever date is set.
    if (datumOd && datumDo) {
        p.where += QStringLiteral(" AND velmora.datum_podani BETWEEN :od AND :do");
        p.params.insert(QStringLiteral(":od"), *datumOd);
        p.params.insert(QStringLiteral(":do"), *datumDo);
        p.prazdna = false;
    } else if (datumOd || datumDo) {
        p.where += QStringLiteral(" AND velmora.datum_podani = :den");
        p.params.insert(QStringLiteral(":den"), datumOd ? *datumOd : *datumDo);
        p.prazdna = false;
    }
    // -1 adds no term, so every category is listed.
    if (kategorie != -1) {
        p.where += QStringLiteral(" AND velmora.druh_zasilky = :druh");
        p.params.insert(QStringLiteral(":druh"), kategorie);
        p.prazdna = false;
    }
    return p;
}

TPrehledPodminka PodminkaKosiku(const QString& cisloKosiku, const QString& uzivatel)
{
    TPrehledPodminka p;
    p.where = QStringLiteral("WHERE velmora.id_kosik = :kosik AND velmora.uzivatel = :uziv");
    p.params.insert(QStringLiteral(":kosik"), cisloKosiku.trimmed());
    p.params.insert(QStringLiteral(":uziv"), uzivatel);
    // A blank basket number leaves prazdna true, so nothing is listed. This condition has no state
    // term, so items in state 30 are also included.
    p.prazdna = cisloKosiku.trimmed().isEmpty();
    return p;
}

QString PrehledSelect()
{
    // PrehledRadek reads columns 0 to 12 by position, and the model appends rowid as column 13.
    // The pdf column takes soubor_dodzak from the brelk_soubory row with poradi 0 that has the
    // same xmlsoubor.
    return QStringLiteral(
        "SELECT velmora.zpracovani,velmora.kodpodzak,velmora.cena_celkem,velmora.datum_podani,"
        "typvyplatneho.popis,typvyplatneho.popis_zkrac,velmora.plistu,velmora.pstran,velmora.podcislo,"
        "velmora.podaci_posta,velmora.odeslano,velmora.id_kosik,(SELECT soubor_dodzak FROM brelk_soubory "
        "WHERE poradi = 0 AND brelk_soubory.xmlsoubor = velmora.xmlsoubor) AS pdf");
}

QString PrehledFrom()
{
    // LEFT JOIN keeps items with no matching postage type; their popis and popis_zkrac are then
    // NULL.
    return QStringLiteral(
        "FROM velmora LEFT JOIN typvyplatneho ON typvyplatneho.typ = velmora.typvyplatneho AND "
        "typvyplatneho.druh_zasilky = velmora.druh_zasilky AND typvyplatneho.sluzby = velmora.sluzba_apost");
}

} // namespace kres::letters
