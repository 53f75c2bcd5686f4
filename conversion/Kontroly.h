#pragma once
// The checks of the conversion form before a submission is saved or sent,
// the archive types a user may choose, and which inputs a postage type opens.
#include "conversion/PrilohyModel.h"
#include "db/SqlDataModule.h"
#include "letters/Kontroly.h"

#include <QSet>
#include <QString>

namespace kres::kvarn {

using kres::letters::TPoleAdresy;

struct TAdresaVstup
{
    QString firma;
    QString osoba;
    QString obec;
    QString psc;
};

enum TDruhAdresy
{
    daOdesilatel, // "ods"
    daAdresat     // "adr"
};

// Icon values of the message dialog.
enum TIkona
{
    ikChyba = 16,
    ikVarovani = 48,
    ikInformace = 64
};

// Where a failed check points the user.
enum TKdeChyba
{
    kdNic,
    kdOdesilatel,
    kdAdresat,
    kdStat,
    kdVyplatne,
    kdOdsCarKod,
    kdAdrCarKod
};

struct TKontrola
{
    bool ok = true;
    QString zprava;
    QString nadpis; // the dialog's main instruction
    int ikona = ikVarovani;
    bool prostyDialog = false; // a plain warning box titled "Varování"
    TKdeChyba kde = kdNic;
    QList<TPoleAdresy> cervena;
};

// Sender: a 5-character postcode. Recipient (with a country selected): a
// postcode, of 5 characters at least for "CZ".
TKontrola CheckAddress(TDruhAdresy druh, const TAdresaVstup& a, bool statVybran = true,
                       const QString& iso = QString());

struct TPodaniVstup
{
    TSoucty soucty;
    int limitListu = kListuDomaci;
    TAdresaVstup odesilatel;
    TAdresaVstup adresat;
    bool statVybran = true;
    QString iso;
    const TTypVyplatneho* typ = nullptr;
    QString odsCarKod;
    QString adrCarKod;
};

// The checks in order; the first failure.
TKontrola CheckSubmission(const TPodaniVstup& v);

QString MsgBezVyplatneho();
QString MsgVelikostPdf();
QString MsgMocListuObalky();
QString MsgBezSouboru();
QString NadpisValidace();

// ---- archive types

// Items of the archive selector: codes 1 to 4 only with the archive permission.
TItemList ArchiveTypes(bool hArchivace);

// ---- inputs a postage type opens

// The ten inputs a postage type may open.
const QStringList& VolitelneVstupy();
struct TPovoleni
{
    bool archivace = false;
    QSet<QString> vstupy; // names from VolitelneVstupy
};
TPovoleni PovoleniProTyp(const TTypVyplatneho& typ);

} // namespace kres::kvarn
