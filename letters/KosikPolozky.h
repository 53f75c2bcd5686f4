#pragma once
// What the basket lists and changes: the user's items ready to send, their
// files, deletion with the item's document, and the total of the prices.
#include "letters/Cena.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDbConnection;

namespace kres::letters {

struct TKosikData
{
    int ListIndex = -1;
    QString pFileName; // item key
    QString pPDFSoubor;
    QString pCena;
    QString pTypVyplatneho;
    int pStran = 0;
    int pListu = 0;
    int pPoukazka = 0;
    int pObalkaC4 = 0;
    int pCodeError = 0;
    QDateTime pZmeneno;
    QString pError;

    bool Chybna() const { return pCodeError != 0 || !pError.isEmpty(); }
};

// Items of `uzivatel` in state 40, oldest first.
QList<TKosikData> NactiKosik(TDbConnection& conn, const QString& uzivatel);

// Files of one item, for its child rows.
int PocetSouboru(TDbConnection& conn, const QString& key);
QString SouborPolozky(TDbConnection& conn, const QString& key, int n);

// Deletes the item's rows in one transaction and then its document in
// `dataDir` (its PDF files stay where they are). False with `chyba` when the
// rows could not be deleted; the document then stays too.
bool SmazPolozku(TDbConnection& conn, const QString& dataDir, const QString& key, QString& chyba);

// Sum of price texts as the basket reads them; empty and unreadable texts
// count nothing.
TCena SoucetCen(const QStringList& ceny);

// The total as the basket shows it after "Celková cena:".
QString CelkovaCenaText(TCena cena, const QLocale& locale = QLocale());

} // namespace kres::letters
