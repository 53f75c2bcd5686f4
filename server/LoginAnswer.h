#pragma once
// Reading of the server's answer to a login, apart from the request and from
// what the login then stores.
#include "server/XmlAnswerReader.h"

#include <QByteArray>
#include <QString>

namespace kres::server {

struct TLoginAnswer
{
    enum TVysledek
    {
        Necitelna, // not XML, or an element the login needs is missing
        Odmitnuto, // the verdict is not "true": wrong name or password
        Prijato
    };
    TVysledek vysledek = Necitelna;
    QString jmeno, prijmeni, kodzak, idregistrace, typzak, spojcislo, opravneni;
    QString kvarnOpravneni;
    bool maKvarnOpravneni = false; // the answer carries kvarn/opravneni
};

TLoginAnswer CtiPrihlaseni(const QByteArray& answer, const TCancelled& cancelled = {});

} // namespace kres::server
