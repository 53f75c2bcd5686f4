/*
 * Builds the entry forms' category and postage-type lists from TSqlDataModule, and resolves a
 * chosen postage entry back to its record.
 */
#include "letters/Vyplatne.h"

namespace kres::letters {

TItemList KategorieProStat(TSqlDataModule& sql, const TISOStaty& stat)
{
    TItemList list;
    // The code is compared exactly, so only "CZ" in upper case selects the domestic categories.
    if (stat.iso.str() == QLatin1String("CZ"))
        sql.vratVyplatneKategorie(list, 1, 0, 0, false);
    else
        sql.vratVyplatneKategorie(list, 0, stat.eu, stat.svet, false);
    return list;
}

TItemList VyplatneProKategorii(const TSqlDataModule& sql, int druh, const TISOStaty& stat)
{
    TItemList list;
    sql.vratVyplatne(druh, list, 1, stat.dolv, stat.dodejka);
    return list;
}

const TTypVyplatneho* VyplatneZaznam(const TSqlDataModule& sql, qint64 vId)
{
    const auto& all = sql.TypVyplatneho();
    // Lookup is by position: vId 5 gives the sixth record, and only when that record's own vId is
    // 5; anything else yields null.
    if (vId < 0 || vId >= all.size())
        return nullptr;
    const TTypVyplatneho& t = all[vId];
    return t.vId == vId ? &t : nullptr;
}

TISOStaty DomaciStat()
{
    TISOStaty cz;
    cz.iso = QStringLiteral("CZ");
    cz.nazev = QStringLiteral("Česká Republika");
    cz.dodejka = cz.dolv = cz.doporucene = cz.eu = 1;
    cz.svet = 0;
    return cz;
}

} // namespace kres::letters
