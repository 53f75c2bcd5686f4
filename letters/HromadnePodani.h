#pragma once
// What the bulk page holds besides its widgets: the letters (one item each),
// the attachments every letter carries, the shared settings, and the checks
// and statements of "Přidat do košíku".
#include "core/AppTypes.h"
#include "letters/PdfPrilohy.h"
#include "letters/VelmoraZapis.h"
#include "letters/Zasilka.h"

#include <QList>
#include <QStringList>

class TDbConnection;
struct TDataApl;
struct TTypVyplatneho;

namespace kres::letters {

// Recipient modes by list index ("Adresát výřez", "Adresát pozice", "Adresát text").
enum TAdrRezim
{
    arVyrez = 0,
    arPozice = 1,
    arText = 2
};
// Sender modes by list index ("Odesílatel výřez", "... text", "... logo", "... pozice").
enum TOdsRezim
{
    orVyrez = 0,
    orText = 1,
    orLogo = 2,
    orPozice = 3
};

int TypAdr(int adrRezim); // typadr of the item row
int TypOds(int odsRezim); // typods of the item row

// A letter of the list with its tick.
struct TDopis
{
    TPdfFiles data;
    bool oznacen = false;
};

// The page's shared fields as typed.
struct THromadnyVstup
{
    QString carovyKod;
    bool obalkaC4 = false;
    bool statVybran = true;
    QString iso;
    const TTypVyplatneho* vyplatne = nullptr;
};

class THromadnePodani
{
public:
    QList<TDopis> dopisy;
    QList<TPDFPrilohy> prilohy;
    int strana = 0; // "Tisk": 0 one-sided, 1 two-sided
    int adrRezim = arVyrez;
    int odsRezim = orVyrez;
    bool poukazka = false;
    bool fOdsSelected = false;
    TZasilkaHromadna Zasilka;

    // Adds a letter, chosen or dropped: its checks, the totals and the size check.
    int PridejDopis(const QString& path);
    int PridejPrilohu(const QString& path);
    void OdeberPrilohy(const QList<int>& rows);
    void NastavStranuPrilohy(int row, int side);
    void NastavStranu(int side);
    void NastavPoukazku(bool on);
    // Leaving the text mode forgets every letter's recipient.
    void NastavAdrRezim(int rezim);
    void NastavAdresata(int letter, const TAdrAdresar& a);

    // Pages and sheets of the valid attachments and the money order, given to every letter.
    void Soucty();
    // After the attachments changed: the −7 errors of every letter.
    void KontrolaVelikostiVsech();
    qint64 VelikostPriloh() const;

    int SmazOznacene();
    int SmazChybne();
    void OznacVse(bool on);
    // By order number (column 1) or file name (column 2); ascending or not.
    void Seradit(int column, bool vzestupne);

    // The checks of "Přidat do košíku" in order; empty when all passed.
    // `pozice` are the windows stored with the application.
    QString Zkontroluj(const THromadnyVstup& v, TDbConnection& conn, const TBrelkPozice& pozice,
                       bool* cervenyStat = nullptr) const;
    TVelmoraPolozka Polozka(int letter, const THromadnyVstup& v, const TDataApl& apl,
                            const QString& key) const;
    QList<TSouborPolozky> SouboryPolozky(int letter, const TBrelkPozice& pozice) const;
    // The item's print mode: "Tisk", or 2 when a valid attachment differs.
    int TypTisku() const;

    // Lines of the text modes for the envelope preview.
    static QStringList RadkyAdresata(const TAdrAdresar& a);
    QStringList RadkyOdesilatele() const;
    static QString RadekUlice(const QString& ulice, const QString& cp, const QString& co);

    static QString MsgChybyDopisu();
    static QString MsgChybyPriloh();
    static QString MsgBezOdesilatele();
    static QString MsgBezLoga();
    static QString MsgPoziceLisi();
    static QString MsgPoziceOdsNelze();
    static QString MsgPoziceAdrNelze();
    static QString MsgBezAdresata(int pocet);
    static QString MsgSablonaChybi();
    static QString MsgSablonaNelze();

private:
    int m_poradi = 0;
};

// The user's own window of `typ` (1 sender, 2 recipient); false when there is
// none. `platna` tells whether it passes the window rule.
bool NactiVlastniOkno(TDbConnection& conn, int typ, int okno[4], bool& platna);
// The window rule: all four values > 0, sender narrower than 81 mm, recipient
// narrower than 91 mm, both lower than 51 mm.
bool PlatneOkno(int typ, const int okno[4]);

} // namespace kres::letters
