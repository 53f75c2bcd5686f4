#pragma once
// The queue record of one hybrid mail order and of each of its files, as the
// queue lists it and the upload fills it in.
#include "core/AppTypes.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One file of an order: its name and its folder (with a trailing separator).
// The name is kept whole: a cut name would name no file on the disk.
struct TFrontaSoubor
{
    QString pSoubor;
    QString pCesta;

    QString CelaCesta() const { return pCesta + pSoubor; }
};

// What an upload reports back into the order's record.
struct TFrontaVysledek
{
    TFixedText<12> pKodObj;
    int pCodeError = 0;
    TFixedText<255> pTextStav;
    QDateTime pOdeslano; // invalid: not sent
};

struct TFrontaData
{
    TFixedText<40> pZakazkaId;
    TFixedText<12> pKodObj;
    TFixedText<100> pStandZak;
    TFixedText<100> pJob;
    QDateTime pVlozeno;
    QDateTime pOdeslano; // invalid: not sent
    int pSouboru = 0;
    int pCodeError = 0;
    int pStav = 0; // 0 waiting, 1 being sent, 2 sent
    int pNode = -1;
    TFixedText<255> pTextStav;
    QString pPoznamka;
    QList<TFrontaSoubor> Soubory;

    TFrontaVysledek Vysledek() const { return {pKodObj, pCodeError, pTextStav, pOdeslano}; }
    void Prevezmi(const TFrontaVysledek& v)
    {
        pKodObj = v.pKodObj;
        pCodeError = v.pCodeError;
        pTextStav = v.pTextStav;
        pOdeslano = v.pOdeslano;
    }
};

Q_DECLARE_METATYPE(TFrontaVysledek)
