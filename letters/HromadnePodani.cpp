/*
 * Holds a batch of letters that share attachments, the printed side, the money-order flag and the
 * sender and addressee modes. It turns each letter into a basket row and its file list. Each
 * change to the attachments, the side or the money order calls Soucty, which spreads the batch
 * totals to every letter, and adding or removing attachments also re-checks the file sizes of all
 * letters. Zkontroluj runs the checks that must pass before Polozka and SouboryPolozky are used
 * and returns the first failure's message.
 */
#include "letters/HromadnePodani.h"

#include "db/SqlDataModule.h"
#include "db/Sqlite.h"
#include "letters/Kontroly.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace kres::letters {

// Maps the mode to the server's address type: position window 3, text 1, anything else 2.
int TypAdr(int adrRezim)
{
    switch (adrRezim) {
    case arPozice:
        return 3;
    case arText:
        return 1;
    default:
        return 2;
    }
}

// Maps the mode to the server's sender type: text 1, logo 3, position 4, anything else 2.
int TypOds(int odsRezim)
{
    switch (odsRezim) {
    case orText:
        return 1;
    case orLogo:
        return 3;
    case orPozice:
        return 4;
    default:
        return 2;
    }
}

int THromadnePodani::PridejDopis(const QString& path)
{
    // Numbering restarts at one when the list is empty; removals do not renumber the rest.
    if (dopisy.isEmpty())
        m_poradi = 0;
    TDopis d;
    TPdfFiles& n = d.data;
    const QFileInfo fi(path);
    n.cFileName = fi.fileName();
    n.cPathFileName = path;
    n.cOrder = ++m_poradi;
    n.aCBStrana = quint8(strana);
    // bounded(9999) gives 0 to 9998.
    n.cRandom = int(QRandomGenerator::global()->bounded(9999));
    n.iFileSize = fi.size();
    nactiInfo(n);
    dopisy.append(d);
    // Soucty sets the batch totals on every letter before the new letter's size is checked against
    // the attachments' total.
    Soucty();
    KontrolaVelikostiPDF(dopisy.back().data, VelikostPriloh());
    return int(dopisy.size() - 1);
}

int THromadnePodani::PridejPrilohu(const QString& path)
{
    TPDFPrilohy r;
    const QFileInfo fi(path);
    r.cFileName = fi.fileName();
    r.cPathFileName = path;
    r.iFileSize = fi.size();
    r.aCBStrana = 0;
    nactiInfo(r, false);
    prilohy.append(r);
    Soucty();
    // The attachment total grew, so the size check is redone for every letter, not only one.
    KontrolaVelikostiVsech();
    return int(prilohy.size() - 1);
}

void THromadnePodani::OdeberPrilohy(const QList<int>& rows)
{
    QList<int> r = rows;
    // Removing from the highest index down keeps the lower indexes valid. Duplicates are dropped
    // and indexes out of range are skipped: {1, 3, 3} removes 3, then 1.
    std::sort(r.begin(), r.end(), std::greater<int>());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    for (int i : r)
        if (i >= 0 && i < prilohy.size())
            prilohy.removeAt(i);
    Soucty();
    KontrolaVelikostiVsech();
}

void THromadnePodani::NastavStranuPrilohy(int row, int side)
{
    if (row < 0 || row >= prilohy.size())
        return;
    // Any side other than 1 becomes 0.
    prilohy[row].aCBStrana = quint8(side == 1 ? 1 : 0);
    ZmenaStrany(prilohy[row]);
    Soucty();
}

void THromadnePodani::NastavStranu(int side)
{
    // Only 0 and 1 are kept; Soucty copies the side into every letter.
    strana = side == 1 ? 1 : 0;
    Soucty();
}

void THromadnePodani::NastavPoukazku(bool on)
{
    poukazka = on;
    // The money order adds one page and one sheet in Soucty.
    if (on)
        Zasilka.DoplnSymboly();
    Soucty();
}

void THromadnePodani::NastavAdrRezim(int rezim)
{
    // Any mode but text drops every letter's chosen addressee, so a later return to text needs
    // each one chosen again, which Zkontroluj checks.
    if (rezim != arText)
        for (TDopis& d : dopisy) {
            d.data.aAdrAdresa = TAdrAdresar();
            d.data.aAdrSelected = false;
        }
    adrRezim = rezim;
}

void THromadnePodani::NastavAdresata(int letter, const TAdrAdresar& a)
{
    if (letter < 0 || letter >= dopisy.size())
        return;
    dopisy[letter].data.aAdrAdresa = a;
    dopisy[letter].data.aAdrSelected = true;
}

void THromadnePodani::Soucty()
{
    // Example: with the money order on, valid attachments of 2 and 3 pages give 6 pages. Invalid
    // attachments are not counted.
    int stran = poukazka ? 1 : 0;
    int listu = poukazka ? 1 : 0;
    for (const TPDFPrilohy& r : prilohy) {
        if (!r.Platny())
            continue;
        stran += r.iPageCount;
        listu += r.iSheetsCount;
    }
    for (TDopis& d : dopisy) {
        d.data.aCBStrana = quint8(strana);
        kontrola(d.data, stran, listu);
    }
}

qint64 THromadnePodani::VelikostPriloh() const
{
    qint64 total = 0;
    for (const TPDFPrilohy& r : prilohy)
        if (r.Platny())
            total += r.iFileSize;
    return total;
}

void THromadnePodani::KontrolaVelikostiVsech()
{
    const qint64 priloh = VelikostPriloh();
    for (TDopis& d : dopisy) {
        TPdfFiles& n = d.data;
        // Going over the batch limit gives code 2 whatever the earlier state. Under the limit,
        // only a letter already flagged is re-rated: cleared when it fits one file's limit,
        // otherwise 2 with attachments or 1 alone. A letter with code 0 keeps it.
        if (priloh + n.iFileSize > kMaxVelikostZasilky)
            n.iChybaVelikosti = 2;
        else if (n.iChybaVelikosti != 0)
            // The letter alone may be as large as one file may be.
            n.iChybaVelikosti = n.iFileSize <= kMaxVelikostPdf ? 0 : (priloh > 0 ? 2 : 1);
        n.Prepocitej();
    }
}

int THromadnePodani::SmazOznacene()
{
    const qsizetype before = dopisy.size();
    // Returns how many letters were removed, as SmazChybne does.
    dopisy.removeIf([](const TDopis& d) { return d.oznacen; });
    return int(before - dopisy.size());
}

int THromadnePodani::SmazChybne()
{
    const qsizetype before = dopisy.size();
    dopisy.removeIf([](const TDopis& d) { return d.data.aPdfError; });
    return int(before - dopisy.size());
}

void THromadnePodani::OznacVse(bool on)
{
    for (TDopis& d : dopisy)
        d.oznacen = on;
}

namespace {

// Compares texts the way a reader expects: runs of digits by their value,
// the rest ignoring case in the user's locale ("dopis2" before "dopis10").
int PrirozenePorovnani(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    // Each step takes the next run of digits or of non-digits from both texts and compares the two
    // runs; the first difference decides.
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit();
        const bool db = b[j].isDigit();
        qsizetype ei = i;
        qsizetype ej = j;
        while (ei < a.size() && a[ei].isDigit() == da)
            ++ei;
        while (ej < b.size() && b[ej].isDigit() == db)
            ++ej;
        const QString ca = a.mid(i, ei - i);
        const QString cb = b.mid(j, ej - j);
        int r = 0;
        if (da && db) {
            auto bezNul = [](const QString& s) {
                qsizetype k = 0;
                while (k < s.size() && s[k] == u'0')
                    ++k;
                return s.mid(k);
            };
            const QString na = bezNul(ca);
            const QString nb = bezNul(cb);
            // Digit runs compare by value without leading zeros: the longer run is larger, and
            // runs of equal length compare character by character. "007" and "7" are equal, and
            // the comparison goes on.
            r = na.size() != nb.size() ? (na.size() < nb.size() ? -1 : 1) : na.compare(nb);
        } else {
            // A digit run facing a non-digit run also lands here.
            r = QString::localeAwareCompare(ca.toCaseFolded(), cb.toCaseFolded());
        }
        if (r != 0)
            return r;
        i = ei;
        j = ej;
    }
    // When one text is used up, the one with less left comes first: "dopis" sorts before "dopis1".
    return (a.size() - i) == (b.size() - j) ? 0 : (a.size() - i < b.size() - j ? -1 : 1);
}

} // namespace

void THromadnePodani::Seradit(int column, bool vzestupne)
{
    auto klic = [column](const TDopis& d) {
        // Column 1 sorts by order number, turned into text that the natural compare reads by
        // value; any other column sorts by file name.
        return column == 1 ? QString::number(d.data.cOrder) : d.data.cFileName;
    };
    // A stable sort keeps letters with equal keys in their previous order.
    std::stable_sort(dopisy.begin(), dopisy.end(), [&](const TDopis& a, const TDopis& b) {
        const int r = PrirozenePorovnani(klic(a), klic(b));
        return vzestupne ? r < 0 : r > 0;
    });
}

int THromadnePodani::TypTisku() const
{
    // Returns 2 when any valid attachment is printed on another side than the batch, otherwise the
    // batch's side.
    for (const TPDFPrilohy& r : prilohy)
        if (r.Platny() && r.aCBStrana != strana)
            return 2;
    return strana;
}

bool PlatneOkno(int typ, const int okno[4])
{
    for (int i = 0; i < 4; ++i)
        if (okno[i] <= 0)
            return false;
    // okno holds x, y, width and height. Every value must be positive, the width under 81 for type
    // 1 and under 91 otherwise, and the height under 51: {10, 10, 80, 50} passes for type 1, and a
    // width of 81 does not.
    return okno[2] < (typ == 1 ? 81 : 91) && okno[3] < 51;
}

bool NactiVlastniOkno(TDbConnection& conn, int typ, int okno[4], bool& platna)
{
    // platna stays false on every failure path; the return value only says whether a row was read.
    platna = false;
    try {
        // Only the user's own template (prednastavena = 0) of the type is read, its first row if
        // there are several.
        TDbStatement st(conn,
                        QStringLiteral("SELECT x,y,width,height FROM brelk_sablona WHERE typ_adresy = :t "
                                       "AND prednastavena = 0"));
        st.Bind(QStringLiteral(":t"), typ);
        if (!st.Step())
            return false;
        bool vse = true;
        for (int i = 0; i < 4; ++i) {
            vse = vse && !st.IsNull(i);
            okno[i] = int(st.Int(i));
        }
        // A NULL column makes platna false whatever PlatneOkno says.
        platna = vse && PlatneOkno(typ, okno);
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e);
        return false;
    }
}

namespace {

// The sum the stored template has, or nothing.
bool SoucetSablony(TDbConnection& conn, int typ, qint64& soucet)
{
    try {
        // SQLite computes the sum, which is NULL when any of the four columns is NULL; then no sum
        // is returned.
        TDbStatement st(conn, QStringLiteral("SELECT x+y+width+height AS pocet FROM brelk_sablona WHERE "
                                             "typ_adresy = :t AND prednastavena = 0"));
        st.Bind(QStringLiteral(":t"), typ);
        if (!st.Step() || st.IsNull(0))
            return false;
        soucet = st.Int(0);
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e);
        return false;
    }
}

} // namespace

QString THromadnePodani::Zkontroluj(const THromadnyVstup& v, TDbConnection& conn, const TBrelkPozice& pozice,
                                    bool* cervenyStat) const
{
    // The checks run in a fixed order, and the first failure's message is returned; an empty text
    // means every check passed. cervenyStat is set only when the foreign-country check fails.
    if (cervenyStat)
        *cervenyStat = false;
    if (dopisy.isEmpty())
        return QStringLiteral("Není přidán žádný dopis.");
    if (std::any_of(dopisy.cbegin(), dopisy.cend(), [](const TDopis& d) { return d.data.aPdfError; }))
        return MsgChybyDopisu();
    if (!KontrolaCarovehoKodu(v.carovyKod))
        return MsgCarovyKod();
    if (!v.vyplatne)
        return QStringLiteral("Musí být vybrán druh zásilky.");
    if (!KontrolaZahranici(v.vyplatne->kCZ == 1, v.statVybran)) {
        if (cervenyStat)
            *cervenyStat = true;
        return MsgZahranici();
    }
    if (std::any_of(prilohy.cbegin(), prilohy.cend(), [](const TPDFPrilohy& r) { return r.aPdfError; }))
        return MsgChybyPriloh();
    if (odsRezim == orText && !fOdsSelected)
        return MsgBezOdesilatele();
    if (odsRezim == orLogo && Zasilka.Ods_Logo.trimmed().isEmpty())
        return MsgBezLoga();
    if (odsRezim == orPozice) {
        const int okno[4] = {pozice.ODS_x, pozice.ODS_y, pozice.ODS_width, pozice.ODS_height};
        qint64 soucet = -1;
        // The positions must add up to the same sum as the stored template of that type. The sum
        // is taken in qint64 so that four large ints cannot overflow.
        if (!SoucetSablony(conn, 1, soucet) || soucet != qint64(okno[0]) + okno[1] + okno[2] + okno[3])
            return MsgPoziceLisi();
        if (!PlatneOkno(1, okno))
            return MsgPoziceOdsNelze();
    }
    if (adrRezim == arPozice) {
        const int okno[4] = {pozice.ADR_x, pozice.ADR_y, pozice.ADR_width, pozice.ADR_height};
        qint64 soucet = -1;
        if (!SoucetSablony(conn, 2, soucet) || soucet != qint64(okno[0]) + okno[1] + okno[2] + okno[3])
            return MsgPoziceLisi();
        if (!PlatneOkno(2, okno))
            return MsgPoziceAdrNelze();
    }
    if (adrRezim == arText) {
        // In text mode every letter needs a chosen addressee; the count picks the singular or the
        // plural message.
        const auto bez = std::count_if(dopisy.cbegin(), dopisy.cend(),
                                       [](const TDopis& d) { return !d.data.aAdrSelected; });
        if (bez > 0)
            return MsgBezAdresata(int(bez));
    }
    return {};
}

TVelmoraPolozka THromadnePodani::Polozka(int letter, const THromadnyVstup& v, const TDataApl& apl,
                                         const QString& key) const
{
    // at expects letter to be a valid index.
    const TPdfFiles& n = dopisy.at(letter).data;
    TVelmoraPolozka p;
    p.xmlsoubor = key;
    p.kodzakzak = apl.Kodzak;
    p.id_registrace = apl.Idregistrace;
    // Without a chosen kind of mail, the type, the services and the kind stay 0 or empty.
    p.typvyplatneho = v.vyplatne ? v.vyplatne->vTyp : 0;
    p.typtisku = TypTisku();
    p.pstran = n.iPageCount;
    p.plistu = n.iSheetsCount;
    p.uzivatel = apl.User;
    p.carovy_kod_adresata = v.carovyKod;
    p.obalkac4 = v.obalkaC4;
    // Logo, sender and addressee are filled only in the mode that prints them from the logo or the
    // text; otherwise they stay empty.
    p.logo = odsRezim == orLogo ? Zasilka.Ods_Logo : QString();
    p.sluzba_apost = v.vyplatne ? v.vyplatne->vSluzby.str() : QString();
    p.druh_zasilky = v.vyplatne ? v.vyplatne->vDruh : 0;
    p.typadr = TypAdr(adrRezim);
    p.typods = TypOds(odsRezim);
    p.sOdesilatelem = odsRezim == orText;
    if (p.sOdesilatelem)
        p.odesilatel = {Zasilka.Ods_firma, Zasilka.Ods_osoba, Zasilka.Ods_ulice, Zasilka.Ods_cp,
                        Zasilka.Ods_co,    Zasilka.Ods_obec,  Zasilka.Ods_psc};
    p.sAdresatem = adrRezim == arText;
    if (p.sAdresatem) {
        const TAdrAdresar& a = n.aAdrAdresa;
        p.adresat = {a.Adr_osloveni, a.Adr_firma, a.Adr_osoba, a.Adr_ulice,
                     a.Adr_cp,       a.Adr_co,    a.Adr_obec,  a.Adr_psc};
    }
    p.adresat_iso = v.iso;
    p.poukazka = poukazka;
    p.pk = Zasilka;
    return p;
}

QList<TSouborPolozky> THromadnePodani::SouboryPolozky(int letter, const TBrelkPozice& pozice) const
{
    const TPdfFiles& n = dopisy.at(letter).data;
    QList<TSouborPolozky> out;
    TSouborPolozky s;
    s.nazev = QFileInfo(n.cPathFileName).fileName();
    s.cesta = n.cPathFileName;
    // The letter itself always comes first, with order 0, its original page count and the batch's
    // side.
    s.poradi = 0;
    s.pocet_stran = n.iPageCountOrig;
    s.typtisku = strana;
    if (odsRezim == orPozice) {
        s.ods[0] = pozice.ODS_x;
        s.ods[1] = pozice.ODS_y;
        s.ods[2] = pozice.ODS_width;
        s.ods[3] = pozice.ODS_height;
    }
    if (adrRezim == arPozice) {
        s.adr[0] = pozice.ADR_x;
        s.adr[1] = pozice.ADR_y;
        s.adr[2] = pozice.ADR_width;
        s.adr[3] = pozice.ADR_height;
    }
    out << s;
    for (int j = 0; j < prilohy.size(); ++j) {
        const TPDFPrilohy& r = prilohy[j];
        if (!r.Platny())
            continue;
        TSouborPolozky a;
        a.nazev = QFileInfo(r.cPathFileName).fileName();
        a.cesta = r.cPathFileName;
        // j counts every attachment, valid or not, so the order numbers skip where an invalid one
        // is left out.
        a.poradi = j + 1;
        a.pocet_stran = r.iPageCount;
        a.typtisku = r.aCBStrana;
        // Attachments are sent without window positions.
        a.sOkny = false;
        out << a;
    }
    return out;
}

QString THromadnePodani::RadekUlice(const QString& ulice, const QString& cp, const QString& co)
{
    // Example: "Nová", "12", "3" gives "Nová 12/3"; with only the second number it gives "Nová 3",
    // and with neither the street alone.
    if (!cp.isEmpty() && !co.isEmpty())
        return ulice + u' ' + cp + u'/' + co;
    if (!cp.isEmpty())
        return ulice + u' ' + cp;
    if (!co.isEmpty())
        return ulice + u' ' + co;
    return ulice;
}

QStringList THromadnePodani::RadkyAdresata(const TAdrAdresar& a)
{
    QStringList l;
    // Empty name lines are left out; the street line, an empty line and the postcode with the town
    // always follow.
    for (const QString& s : {a.Adr_osloveni.str(), a.Adr_firma.str(), a.Adr_osoba.str()})
        if (!s.isEmpty())
            l << s;
    l << RadekUlice(a.Adr_ulice, a.Adr_cp, a.Adr_co);
    l << QString() << a.Adr_psc.str() + u' ' + a.Adr_obec.str();
    return l;
}

QStringList THromadnePodani::RadkyOdesilatele() const
{
    QStringList l;
    // Built as the addressee's lines, but without a greeting line.
    for (const QString& s : {Zasilka.Ods_firma.str(), Zasilka.Ods_osoba.str()})
        if (!s.isEmpty())
            l << s;
    l << RadekUlice(Zasilka.Ods_ulice, Zasilka.Ods_cp, Zasilka.Ods_co);
    l << QString() << Zasilka.Ods_psc.str() + u' ' + Zasilka.Ods_obec.str();
    return l;
}

QString THromadnePodani::MsgChybyDopisu()
{
    return QStringLiteral("Nelze přesunout zásilky do košíku, dokud budou u zásilek chyby.");
}
QString THromadnePodani::MsgChybyPriloh()
{
    return QStringLiteral("Nelze přidat do košíku, protože PDF soubor/y obsahují chyby.");
}
QString THromadnePodani::MsgBezOdesilatele()
{
    return QStringLiteral("Nebyl vybrán odesílatel.");
}
QString THromadnePodani::MsgBezLoga()
{
    return QStringLiteral("Můsí být vybrané logo odesílatele.");
}
QString THromadnePodani::MsgPoziceLisi()
{
    return QStringLiteral("Pozice adresy u zásilky se liší od adresy zadané v nastavení.");
}
QString THromadnePodani::MsgPoziceOdsNelze()
{
    return QStringLiteral("Pozice odesílatele nelze ověřit. Nejprve si nadefinujte pozice v návrháří, který "
                          "najdete v nastavení aplikace!");
}
QString THromadnePodani::MsgPoziceAdrNelze()
{
    return QStringLiteral("Pozice adresáta nelze ověřit. Nejprve si nadefinujte pozice v návrháří, který "
                          "najdete v nastavení aplikace!");
}
QString THromadnePodani::MsgBezAdresata(int pocet)
{
    return pocet == 1 ? QStringLiteral("U zásilky nebyl vybrán adresát.")
                      : QStringLiteral("U zásilek nebyl vybrán adresát.");
}
QString THromadnePodani::MsgSablonaChybi()
{
    return QStringLiteral("Nepodařilo se načíst pozice pro výřez. Nejprve si nadefinujte pozice v návrháři, "
                          "který najdete v nastavení aplikace! Typ je změněn na výřez.");
}
QString THromadnePodani::MsgSablonaNelze()
{
    return QStringLiteral("Načtené pozice nelze použít. Nejprve si nadefinujte pozice v návrháří, který "
                          "najdete v nastavení aplikace!");
}

} // namespace kres::letters
