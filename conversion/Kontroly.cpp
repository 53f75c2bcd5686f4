/*
 * Validates the conversion form and lists what a postage type permits. CheckSubmission runs its
 * checks in a fixed order and returns the first failing TKontrola, or a default one with ok true.
 * CheckAddress is one of those steps and also names the address fields to mark in red.
 * ArchiveTypes builds the archive selector's items. PovoleniProTyp maps a postage type's flags to
 * the archive permission and to input names taken from VolitelneVstupy.
 */
#include "conversion/Kontroly.h"

namespace kres::kvarn {

using namespace kres::letters;

QString MsgBezVyplatneho()
{
    return QStringLiteral("Musí být vybrán druh zásilky.");
}
QString MsgVelikostPdf()
{
    return QStringLiteral("Byla překročena maximální velikost PDF souborů.");
}
QString MsgMocListuObalky()
{
    return QStringLiteral("Byl překročen maximální počet listů v obálce.");
}
QString MsgBezSouboru()
{
    return QStringLiteral("Musí být připojen PDF soubor/y a musí být validní!");
}
QString NadpisValidace()
{
    return QStringLiteral("Chyba při validaci");
}

TKontrola CheckAddress(TDruhAdresy druh, const TAdresaVstup& a, bool statVybran, const QString& iso)
{
    TKontrola k;
    k.nadpis =
        druh == daOdesilatel ? QStringLiteral("Chyba u odesílatele") : QStringLiteral("Chyba u adresáta");
    k.ikona = ikVarovani;
    k.kde = druh == daOdesilatel ? kdOdesilatel : kdAdresat;
    // Every postcode failure goes through here, so only the postcode field is marked red. The
    // lambda returns a copy of k as filled so far.
    auto stop = [&k](const QString& text) {
        k.ok = false;
        k.zprava = text;
        k.cervena = {letters::paPsc};
        return k;
    };

    // Company, person and town are checked before the postcode, and that check's own message and
    // red fields are passed on unchanged.
    TKontrolaAdresy zaklad;
    if (!ZakladniKontrolaAdresy(a.firma, a.osoba, a.obec, zaklad)) {
        k.ok = false;
        k.zprava = zaklad.zprava;
        k.cervena = zaklad.cervena;
        return k;
    }
    const QString psc = a.psc.trimmed();
    // The postcode is trimmed first. A sender needs exactly five characters. A recipient is
    // checked only when a country is selected, and then needs at least five characters only for
    // "CZ": "1234" fails for CZ but passes for another country.
    if (druh == daOdesilatel) {
        if (psc.isEmpty())
            return stop(QStringLiteral("Musí být zadané PSČ"));
        if (psc.size() != 5)
            return stop(QStringLiteral("PSČ musí mít pět znaků"));
    } else if (statVybran) {
        if (psc.isEmpty())
            return stop(QStringLiteral("Musí být zadané PSČ"));
        if (iso == QLatin1String("CZ") && psc.size() < 5)
            return stop(QStringLiteral("PSČ musí mít pět znaků"));
    }
    // On success kde is reset, so the form points at nothing.
    k.kde = kdNic;
    return k;
}

TKontrola CheckSubmission(const TPodaniVstup& v)
{
    auto stop = [](const QString& text, int ikona, TKdeChyba kde = kdNic) {
        TKontrola k;
        k.ok = false;
        k.zprava = text;
        k.nadpis = NadpisValidace();
        k.ikona = ikona;
        k.kde = kde;
        return k;
    };
    // Without a postage type neither the limit nor the foreign rule can be told.
    if (!v.typ)
        return stop(MsgBezVyplatneho(), ikVarovani, kdVyplatne);
    if (v.soucty.velikostPlatnych > kMaxVelikostPdf)
        return stop(MsgVelikostPdf(), ikChyba);
    if (v.soucty.listu > v.limitListu)
        return stop(MsgMocListuObalky(), ikChyba);
    if (v.soucty.souboru == 0 || v.soucty.chybnyRadek)
        return stop(MsgBezSouboru(), ikVarovani);
    // The sender is checked with the default arguments, as if a country were selected.
    if (TKontrola k = CheckAddress(daOdesilatel, v.odesilatel); !k.ok)
        return k;
    if (TKontrola k = CheckAddress(daAdresat, v.adresat, v.statVybran, v.iso); !k.ok)
        return k;
    // A type with kCZ 0 requires a selected country.
    if (v.typ->kCZ == 0 && !v.statVybran)
        return stop(MsgZahranici(), ikVarovani, kdStat);
    // The sender's bar code is checked before the recipient's. A failure shows a plain warning box
    // with no main instruction and points at the failing field.
    for (const auto& [kod, kde] :
         {std::pair{v.odsCarKod, kdOdsCarKod}, std::pair{v.adrCarKod, kdAdrCarKod}}) {
        if (!KontrolaCarovehoKodu(kod)) {
            TKontrola k = stop(MsgCarovyKod(), ikVarovani, kde);
            k.prostyDialog = true;
            k.nadpis.clear();
            return k;
        }
    }
    return {};
}

TItemList ArchiveTypes(bool hArchivace)
{
    TItemList list;
    // Codes 0 and 5 are always offered. Without the permission the list holds just those two, in
    // the order 0, 5.
    list << TListItem{QStringLiteral("Bez archivace, zásilka/dodejka se vrací odesilateli"), 0};
    if (hArchivace) {
        list << TListItem{QStringLiteral("Archivace, zásilka/dodejka se vrací na Tamborix, archivace 3 roky"),
                          1}
             << TListItem{QStringLiteral("Vrací se na Tamborix, archivace 10 let"), 2}
             << TListItem{QStringLiteral(
                              "Scan dodejky/zásilky bez konverze, zásilka/dodejka se vrací odesilateli"),
                          3}
             << TListItem{
                    QStringLiteral("Scan dodejky/zásilky s konverzí, zásilka/dodejka se vrací odesilateli"),
                    4};
    }
    list << TListItem{QStringLiteral("Sken s konverzí a následnou skartací na straně Dravena"), 5};
    return list;
}

const QStringList& VolitelneVstupy()
{
    static const QStringList names = {
        QStringLiteral("edtOdsCarKod"),   QStringLiteral("edtOdsCastObce"), QStringLiteral("edtOdsDopln1"),
        QStringLiteral("edtOdsDopln2"),   QStringLiteral("edtOdsDopln3"),   QStringLiteral("edtOznaceniPS1"),
        QStringLiteral("edtOznaceniPS2"), QStringLiteral("edtOznaceniPS3"), QStringLiteral("edtAdrCastObce"),
        QStringLiteral("edtAdrNahradni"),
    };
    return names;
}

TPovoleni PovoleniProTyp(const TTypVyplatneho& typ)
{
    TPovoleni p;
    // Example: a type with kDodejka 1, kCZ 0 and kUredniPsani 0 gets the archive permission and
    // the three edtOznaceniPS inputs. kUredniPsani 1 takes precedence over the other branches and
    // opens all ten inputs.
    p.archivace = typ.kDodejka != 0 || typ.kDoporucene != 0 || typ.kUredniPsani != 0;
    if (typ.kUredniPsani == 1) {
        for (const QString& n : VolitelneVstupy())
            p.vstupy.insert(n);
    } else if (typ.kDodejka == 1 && typ.kCZ == 0) {
        p.vstupy = {QStringLiteral("edtOznaceniPS1"), QStringLiteral("edtOznaceniPS2"),
                    QStringLiteral("edtOznaceniPS3")};
    } else if (typ.kDoporucene == 1) {
        p.vstupy = {QStringLiteral("edtOznaceniPS1")};
    }
    return p;
}

} // namespace kres::kvarn
