#pragma once
// What the overview of sent letters lists: the user's items by one kind of
// filter at a time, turned into a condition whose values are all bound.
#include <QDate>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kres::letters {

// A condition on `velmora` with its bound values.
struct TPrehledPodminka
{
    QString where; // "WHERE ..." (no leading space)
    QVariantMap params;
    bool prazdna = true; // no filter added anything: nothing is listed
};

struct TPrehledFiltr
{
    QString kodObjednavky;
    QString podaciCislo;
    QString cisloKosiku;
    std::optional<QDate> datumOd; // a checked date picker
    std::optional<QDate> datumDo;
    int kategorie = -1; // -1: "vše"

    // The user's items not in state 30 that match every filter given; a
    // text filter counts when its trimmed value is not empty, one date alone
    // is that day, both are the range between them.
    TPrehledPodminka Podminka(const QString& uzivatel) const;
};

// Every item of one basket of the user, whatever its state.
TPrehledPodminka PodminkaKosiku(const QString& cisloKosiku, const QString& uzivatel);

// The query of the listed items: the columns of an overview row, in this order.
// 0 zpracovani, 1 kodpodzak, 2 cena_celkem, 3 datum_podani, 4 popis, 5 popis_zkrac,
// 6 plistu, 7 pstran, 8 podcislo, 9 podaci_posta, 10 odeslano, 11 id_kosik, 12 pdf
QString PrehledSelect();
// ... and its FROM clause with the postage-type join.
QString PrehledFrom();

} // namespace kres::letters
