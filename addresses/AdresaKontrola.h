#pragma once
// The checks of the address edit dialog, kept apart from the widgets.
#include <QList>
#include <QString>

enum class TAdresaPolozka
{
    Firma,
    Osoba,
    Obec,
    Psc
};

struct TAdresaKontrola
{
    bool ok = false;
    QString zprava;                // message line text when refused
    QList<TAdresaPolozka> cervene; // fields to frame red
    QString iso;                   // the ISO code the dialog returns (empty: home country)
};

// Checks in the dialog's order; `iso` is the chosen country code, empty for none.
TAdresaKontrola KontrolaAdresy(const QString& firma, const QString& osoba, const QString& obec,
                               const QString& psc, const QString& iso);

// Postcode capacity: five digits at home, ten once a foreign country is chosen.
int PscMaxDelka(bool zemeVybrana);
