#pragma once
// Reading of the server's answer to one sent letter document.
#include "letters/Cena.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace kres::letters {

// What the server said about one document.
struct TOdpovedOdeslani
{
    enum TVysledek
    {
        Prijato,
        Odmitnuto,
        Necitelna
    } vysledek = Necitelna;
    QString kodObjednavky;
    QString podaciCislo;
    QString podaciPosta;
    TCena cena;
    QDate datumPodani;
    int kod = 0;  // refusal: the code of the last error
    QString text; // refusal: its text; unreadable: why
};

TOdpovedOdeslani CtiOdpovedOdeslani(const QByteArray& answer);

} // namespace kres::letters
