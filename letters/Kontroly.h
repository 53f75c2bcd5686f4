#pragma once
// Checks an item must pass before it is stored, and the names it is stored
// under: the barcode, the sender and recipient, the foreign-item rule, the
// cleaned file names and the item key.
#include <QDateTime>
#include <QList>
#include <QString>

namespace kres::letters {

// ---- barcode

// Empty after trimming, or printable ASCII only.
bool KontrolaCarovehoKodu(const QString& text);
QString MsgCarovyKod();
QString HintCarovyKod();

// ---- addresses

enum TPoleAdresy
{
    paFirma,
    paOsoba,
    paObec,
    paPsc
};

// Outcome of an address check: the message and the fields to frame red.
struct TKontrolaAdresy
{
    bool ok = true;
    QString zprava;
    QList<TPoleAdresy> cervena;
};

// The rules every address form shares: a company or a person, and a town of
// at least two characters. False (with `k` filled) at the first failure.
bool ZakladniKontrolaAdresy(const QString& firma, const QString& osoba, const QString& obec,
                            TKontrolaAdresy& k);

TKontrolaAdresy KontrolaOdesilatele(const QString& firma, const QString& osoba, const QString& obec,
                                    const QString& psc);
// `statVybran`: an entry of the country list is selected (the home country too).
TKontrolaAdresy KontrolaAdresata(const QString& firma, const QString& osoba, const QString& obec,
                                 const QString& psc, bool statVybran);

// A postage type of a foreign category needs a country.
bool KontrolaZahranici(bool domaciKategorie, bool statVybran);
QString MsgZahranici();

// ---- names

// The file name with separators and characters the server refuses turned
// into single spaces, shortened to `limit` keeping its extension.
QString CistyNazev(const QString& fileName, int limit);
inline constexpr int kLimitSoubor = 98;
inline constexpr int kLimitSouborDodzak = 100;

// "yymmddhhnnss" of `now`, five random letters, ".xml".
QString VytvorKlic(const QDateTime& now = QDateTime::currentDateTime());

} // namespace kres::letters
