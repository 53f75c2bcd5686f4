/*
 * Checks the dialog's address fields in a fixed order and returns the first failure with its
 * message and the fields to mark red; a value of only spaces counts as empty. On success it
 * returns the trimmed country code.
 */
#include "addresses/AdresaKontrola.h"

TAdresaKontrola KontrolaAdresy(const QString& firma, const QString& osoba, const QString& obec,
                               const QString& psc, const QString& iso)
{
    TAdresaKontrola r;
    const bool bezFirmy = firma.trimmed().isEmpty();
    const bool bezOsoby = osoba.trimmed().isEmpty();
    if (bezFirmy && bezOsoby) {
        r.zprava = QStringLiteral("Musí být zadaná firma, nebo osoba");
        r.cervene = {TAdresaPolozka::Firma, TAdresaPolozka::Osoba};
        return r;
    }
    // The town needs at least two non-space characters, so "A" is refused.
    if (obec.trimmed().size() < 2) {
        r.zprava = QStringLiteral("Musí být zadaná obec");
        r.cervene = {TAdresaPolozka::Obec};
        return r;
    }
    const QString kod = iso.trimmed();
    if (kod.isEmpty()) {
        // Without a country the postcode must be exactly five characters after trimming, so "110
        // 00", which is six, is refused. With a country, any non-empty postcode passes.
        if (psc.trimmed().size() != 5) {
            r.zprava = QStringLiteral("PSČ musí mít pět znaků");
            r.cervene = {TAdresaPolozka::Psc};
            return r;
        }
    } else if (psc.trimmed().isEmpty()) {
        r.zprava = QStringLiteral("Musí být zadané PSČ");
        r.cervene = {TAdresaPolozka::Psc};
        return r;
    }
    r.ok = true;
    r.iso = kod;
    return r;
}

int PscMaxDelka(bool zemeVybrana)
{
    // Ten matches the postcode width of the letter-form recipient record.
    return zemeVybrana ? 10 : 5;
}
