#pragma once
// The money order and sender the entry forms keep for the next item.
#include "core/AppTypes.h"

#include <QString>

// A money order of type A. In the three symbol fields "q" stands for an
// empty box of the printed form.
struct TPoukazka
{
    TFixedText<8> PK_castka;
    TFixedText<6> PK_pred_ucet;
    TFixedText<10> PK_ucet;
    TFixedText<4> PK_kodbanky;
    TFixedText<10> PK_varsymbol;
    TFixedText<10> PK_specsymbol;
    TFixedText<4> PK_konstsymbol;
    TFixedText<35> PK_zprava1;
    TFixedText<35> PK_zprava2;
    TFixedText<35> PK_adr1;
    TFixedText<35> PK_adr2;
    TFixedText<35> PK_adr3;
    TFixedText<35> PK_adr4;
    TFixedText<35> PK_ods1;
    TFixedText<35> PK_ods2;
    TFixedText<35> PK_ods3;
    TFixedText<35> PK_ods4;
    TFixedText<25> PK_ucelplatby;

    // Empty symbol fields become all "q" (the money order was switched on).
    void DoplnSymboly();
    // The values of the 18 money-order columns, in column order.
    QStringList Hodnoty() const;
};

// The one-off form's record.
struct TZasilka : TPoukazka
{
    void Vyprazdni() { *this = TZasilka(); }
};

// The bulk form's record: the shared sender and logo, then the money order.
struct TZasilkaHromadna : TPoukazka
{
    TFixedText<100> Ods_firma;
    TFixedText<100> Ods_osoba;
    TFixedText<100> Ods_ulice;
    TFixedText<6> Ods_cp;
    TFixedText<6> Ods_co;
    TFixedText<100> Ods_obec;
    TFixedText<5> Ods_psc;
    QString Ods_Logo;

    void Vyprazdni() { *this = TZasilkaHromadna(); }
};

namespace kres::letters {

// Names of the 18 money-order columns of `velmora`, in order.
const QStringList& PoukazkaSloupce();

} // namespace kres::letters
