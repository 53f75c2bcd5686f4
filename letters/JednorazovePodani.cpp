/*
 * Holds the one-off item's files and print mode, and turns them into an item and its file records.
 * Rows are added with their side already set from the print mode, and later mode or side changes
 * update the rows in place. `Zkontroluj` runs the checks in the order they must be reported and
 * stops at the first failure. `Uloz` then builds the item with `Polozka`, adds the valid files
 * from `SouboryPolozky`, and writes both under a new key. Totals, size and file records count only
 * rows whose `Platny()` is true.
 */
#include "letters/JednorazovePodani.h"

#include "core/AppTypes.h"
#include "db/SqlDataModule.h"

#include <QFileInfo>

#include <algorithm>

namespace kres::letters {

int TJednorazovePodani::PridejSoubor(const QString& path)
{
    TPDFPrilohy r;
    const QFileInfo fi(path);
    r.cFileName = fi.fileName();
    r.cPathFileName = path;
    r.iFileSize = fi.size();
    // A new row takes the side of the current mode (one-sided 1 → 0, two-sided 2 → 1); in the
    // individual mode it starts at 0.
    r.aCBStrana = tisk == trIndividualne ? 0 : quint8(tisk - 1);
    nactiInfo(r, true);
    soubory.append(r);
    return int(soubory.size() - 1);
}

void TJednorazovePodani::Odeber(const QList<int>& rows)
{
    QList<int> r = rows;
    // Rows are removed from the highest down so that each removal leaves the lower indices still
    // to be removed in place; duplicates are dropped first, e.g. {1,3,1} → {3,1}.
    std::sort(r.begin(), r.end(), std::greater<int>());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    for (int i : r)
        if (i >= 0 && i < soubory.size())
            soubory.removeAt(i);
}

void TJednorazovePodani::Presun(const QList<int>& rows, int pred)
{
    QList<int> r = rows;
    // The moved rows keep ascending order, whatever order they were given in; out-of-range rows
    // are ignored.
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    r.removeIf([this](int i) { return i < 0 || i >= soubory.size(); });
    if (r.isEmpty())
        return;
    QList<TPDFPrilohy> presouvane;
    for (int i : r)
        presouvane << soubory[i];
    // Example: 5 rows, moving {0,1} before 4. `cil` is 4, removing 1 and then 0 lowers it to 2,
    // and inserting at 2 and 3 puts them just before the old row 4.
    int cil = pred < 0 || pred > soubory.size() ? int(soubory.size()) : pred;
    for (auto it = r.crbegin(); it != r.crend(); ++it) {
        soubory.removeAt(*it);
        if (*it < cil)
            --cil;
    }
    for (int i = 0; i < presouvane.size(); ++i)
        soubory.insert(cil + i, presouvane[i]);
}

void TJednorazovePodani::NastavStranu(int row, int side)
{
    if (row < 0 || row >= soubory.size())
        return;
    // Any side other than 1 is stored as one-sided.
    soubory[row].aCBStrana = quint8(side == 1 ? 1 : 0);
    ZmenaStrany(soubory[row]);
}

void TJednorazovePodani::NastavTisk(int mode)
{
    tisk = mode;
    for (TPDFPrilohy& r : soubory) {
        r.aCBStrana = mode == trIndividualne ? 0 : quint8(mode - 1);
        ZmenaStrany(r);
    }
}

void TJednorazovePodani::NastavPoukazku(bool on)
{
    poukazka = on;
    if (on)
        Zasilka.DoplnSymboly();
}

TSoucty TJednorazovePodani::Soucty() const
{
    TSoucty s;
    // The money order counts as one page and one sheet. With it and valid files of 3 pages/2
    // sheets and 1/1, the totals are 5 pages and 4 sheets.
    if (poukazka)
        s.stran = s.listu = 1;
    for (const TPDFPrilohy& r : soubory) {
        if (!r.Platny())
            continue;
        s.stran += r.iPageCount;
        s.listu += r.iSheetsCount;
    }
    return s;
}

qint64 TJednorazovePodani::VelikostPlatnych() const
{
    qint64 total = 0;
    for (const TPDFPrilohy& r : soubory)
        if (r.Platny())
            total += r.iFileSize;
    return total;
}

QString TJednorazovePodani::MsgVelikost()
{
    return MsgVelikostSouboru2();
}

QString TJednorazovePodani::MsgBezSouboru()
{
    return QStringLiteral("Musí být připojen PDF soubor a musí být tento soubor validní!");
}

QString TJednorazovePodani::MsgBezVyplatneho()
{
    return QStringLiteral("Musí být vybrán druh zásilky.");
}

TKontrolaPolozky TJednorazovePodani::Zkontroluj(const TJednorazovyVstup& v) const
{
    TKontrolaPolozky k;
    // Marks `k` as failed and returns a copy, so each check can end with `return stop(...)`.
    auto stop = [&k](const QString& text, TKontrolaPolozky::TKde kde = TKontrolaPolozky::kdNic) {
        k.ok = false;
        k.zprava = text;
        k.kde = kde;
        return k;
    };
    if (VelikostPlatnych() > kMaxVelikostZasilky)
        return stop(MsgVelikost());
    if (!KontrolaCarovehoKodu(v.carovyKod))
        return stop(MsgCarovyKod());
    const bool vsePlatne =
        std::all_of(soubory.cbegin(), soubory.cend(), [](const TPDFPrilohy& r) { return r.Platny(); });
    if (soubory.isEmpty() || !vsePlatne)
        return stop(MsgBezSouboru());
    // A missing list entry reads as an empty string, so a short field list fails the address
    // checks instead of indexing past the end.
    auto pole = [](const QStringList& l, int i) { return i < l.size() ? l[i] : QString(); };
    const TKontrolaAdresy ods = KontrolaOdesilatele(pole(v.odesilatel, 0), pole(v.odesilatel, 1),
                                                    pole(v.odesilatel, 5), pole(v.odesilatel, 6));
    if (!ods.ok) {
        // The sender and recipient failures also need their red fields, so `stop`'s copy is
        // discarded and `k` is returned after `cervena` is set.
        stop(ods.zprava, TKontrolaPolozky::kdOdesilatel);
        k.cervena = ods.cervena;
        return k;
    }
    const TKontrolaAdresy adr = KontrolaAdresata(pole(v.adresat, 1), pole(v.adresat, 2), pole(v.adresat, 6),
                                                 pole(v.adresat, 7), v.statVybran);
    if (!adr.ok) {
        stop(adr.zprava, TKontrolaPolozky::kdAdresat);
        k.cervena = adr.cervena;
        return k;
    }
    // The original form had nothing to store without a postage type.
    if (!v.vyplatne)
        return stop(MsgBezVyplatneho());
    // A postage type with `kCZ == 1` passes without a country; any other type needs one.
    if (!KontrolaZahranici(v.vyplatne->kCZ == 1, v.statVybran))
        return stop(MsgZahranici(), TKontrolaPolozky::kdStat);
    return k;
}

int TJednorazovePodani::TypTisku() const
{
    switch (tisk) {
    case trJednostranne:
        return 0;
    case trOboustranne:
        return 1;
    // The individual mode, and any value outside the enum, give 2.
    default:
        return 2;
    }
}

TVelmoraPolozka TJednorazovePodani::Polozka(const TJednorazovyVstup& v, const TDataApl& apl,
                                            const QString& key) const
{
    TVelmoraPolozka p;
    const TSoucty s = Soucty();
    p.xmlsoubor = key;
    p.kodzakzak = apl.Kodzak;
    p.id_registrace = apl.Idregistrace;
    p.typvyplatneho = v.vyplatne ? v.vyplatne->vTyp : 0;
    p.typtisku = TypTisku();
    p.pstran = s.stran;
    p.plistu = s.listu;
    p.uzivatel = apl.User;
    p.carovy_kod_adresata = v.carovyKod;
    p.obalkac4 = v.obalkaC4;
    p.typadr = 1;
    p.typods = 1;
    // Without a postage type, the postage fields are stored as 0 and empty.
    p.sluzba_apost = v.vyplatne ? v.vyplatne->vSluzby.str() : QString();
    p.druh_zasilky = v.vyplatne ? v.vyplatne->vDruh : 0;
    p.odesilatel = v.odesilatel;
    p.adresat = v.adresat;
    p.adresat_iso = v.iso;
    p.poukazka = poukazka;
    p.pk = Zasilka;
    return p;
}

bool TJednorazovePodani::Uloz(TDbConnection& conn, const TJednorazovyVstup& v, const TDataApl& apl,
                              QString& key, QString& chyba) const
{
    // The key is assigned before the write, so the caller has it even when false is returned.
    // `ZapisPrikazy` reports success as 0.
    key = NovyKlic(conn);
    return ZapisPrikazy(
               conn,
               PrikazyPolozky(Polozka(v, apl, key), SouboryPolozky(), TFormular::Jednorazovy, apl.Kodzak),
               chyba) == 0;
}

QList<TSouborPolozky> TJednorazovePodani::SouboryPolozky() const
{
    QList<TSouborPolozky> out;
    for (int i = 0; i < soubory.size(); ++i) {
        const TPDFPrilohy& r = soubory[i];
        if (!r.Platny())
            continue;
        TSouborPolozky s;
        s.nazev = QFileInfo(r.cPathFileName).fileName();
        s.cesta = r.cPathFileName;
        // `poradi` is the row's index in the full list, so skipped invalid rows leave gaps: valid
        // rows 0 and 2 around an invalid row 1 give 0 and 2.
        s.poradi = i;
        s.pocet_stran = r.iPageCount;
        s.typtisku = r.aCBStrana;
        out << s;
    }
    return out;
}

} // namespace kres::letters
