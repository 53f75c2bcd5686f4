#pragma once
// What the one-off page holds besides its widgets: the files, print mode,
// money order and totals, and the checks and statements of "Přidat do košíku".
#include "letters/Kontroly.h"
#include "letters/PdfPrilohy.h"
#include "letters/VelmoraZapis.h"
#include "letters/Zasilka.h"

#include <QList>
#include <QStringList>

class TDbConnection;
struct TDataApl;
struct TTypVyplatneho;

namespace kres::letters {

// "Tisk" of the one-off page, by list index.
enum TTiskRezim
{
    trIndividualne = 0,
    trJednostranne = 1,
    trOboustranne = 2
};

struct TSoucty
{
    int stran = 0;
    int listu = 0;
    bool cervene() const { return listu >= kCervenychListu; }
};

// The longest text each field of the page takes (its field stops there).
inline constexpr int kDelkaCarovehoKodu = 20;
// By field: salutation, company, person, street, house no., orientation no., town, postcode.
enum TPoleStrany
{
    spOsloveni,
    spFirma,
    spOsoba,
    spUlice,
    spCp,
    spCo,
    spObec,
    spPsc,
    spPocet
};
using TDelkyPoli = int[spPocet];
inline constexpr TDelkyPoli kDelkyOdesilatele = {0, 50, 50, 50, 6, 6, 50, 5};
inline constexpr TDelkyPoli kDelkyAdresata = {50, 50, 50, 45, 6, 6, 50, 10};

// The page's fields as typed.
struct TJednorazovyVstup
{
    QString carovyKod;
    bool obalkaC4 = false;
    // Company, person, street, house no., orientation no., town, postcode.
    QStringList odesilatel;
    // Salutation, company, person, street, house no., orientation no., town, postcode.
    QStringList adresat;
    bool statVybran = true;
    QString iso;
    const TTypVyplatneho* vyplatne = nullptr;
};

// Which check stopped the item.
struct TKontrolaPolozky
{
    bool ok = true;
    QString zprava;
    enum TKde
    {
        kdNic,
        kdOdesilatel,
        kdAdresat,
        kdStat
    } kde = kdNic;
    QList<TPoleAdresy> cervena;
};

class TJednorazovePodani
{
public:
    QList<TPDFPrilohy> soubory;
    int tisk = trIndividualne;
    bool poukazka = false;
    TZasilka Zasilka;

    // Adds a file and runs its checks; returns its row.
    int PridejSoubor(const QString& path);
    void Odeber(const QList<int>& rows);
    // Moves `rows` (in their order) before row `pred`, or to the end for -1.
    void Presun(const QList<int>& rows, int pred);
    void Vycisti() { soubory.clear(); }
    void NastavStranu(int row, int side);
    // Every row follows the mode (individual rows start one-sided).
    void NastavTisk(int mode);
    // Ticking the money order fills empty symbols with "q".
    void NastavPoukazku(bool on);
    // Row side selectors are free only in the individual mode.
    bool StranaVolna() const { return tisk == trIndividualne; }

    TSoucty Soucty() const;
    qint64 VelikostPlatnych() const;

    // The checks of "Přidat do košíku" in order; the first failure.
    TKontrolaPolozky Zkontroluj(const TJednorazovyVstup& v) const;
    TVelmoraPolozka Polozka(const TJednorazovyVstup& v, const TDataApl& apl, const QString& key) const;
    // Stores the checked item and its valid files under a new key in one
    // transaction; false with `chyba` when nothing was stored.
    bool Uloz(TDbConnection& conn, const TJednorazovyVstup& v, const TDataApl& apl, QString& key,
              QString& chyba) const;
    QList<TSouborPolozky> SouboryPolozky() const;
    // 2 individual, 0 one-sided, 1 two-sided.
    int TypTisku() const;

    static QString MsgVelikost();
    static QString MsgBezSouboru();
    static QString MsgBezVyplatneho();
};

} // namespace kres::letters
