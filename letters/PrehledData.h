#pragma once
// One row of the overview of sent letters and how it is read, apart from the
// grid's model so that programs without a screen list the same rows.
#include "letters/Cena.h"
#include "letters/PrehledFiltr.h"

#include <QList>
#include <QString>

class TDbConnection;
class TDbStatement;

namespace kres::letters {

// One listed item, as the grid, the clipboard and the printed overviews show it.
struct TPrehledData
{
    QString pDatPodani;
    QString pDatOdeslani;
    QString pIdKosik;
    QString pKodZasilky;
    QString pListu; // sheets " / " pages
    QString pPodCislo;
    QString pVyplatne;
    QString pCena; // two decimals with the locale's separator
    QString pPosta;
    TCena pCenaN;
    int pCodeError = 0;
    // For the printed overviews.
    QString pPdf;
    QString pVyplatneZkrac;
    QString pPlistu;
    QString pPstran;

    bool Stornovana() const { return pCodeError != 50; }
    // Rows with a posting number of this length can be ticked for receipts.
    bool MaPodaciListek() const { return pPodCislo.size() == 13; }
    // The clipboard text of the row (CR line ends).
    QString TextDoSchranky() const;
};

// The row of a statement made of PrehledSelect() (its first 13 columns).
TPrehledData PrehledRadek(const TDbStatement& st);

// Every item of `podminka` in the grid's first order (newest sent first).
// False with `chyba` on a database error; an empty condition lists nothing.
bool NactiPrehled(TDbConnection& conn, const TPrehledPodminka& podminka, QList<TPrehledData>& rows,
                  QString& chyba);

} // namespace kres::letters
