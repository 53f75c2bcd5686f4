#pragma once
// What a conversion submission leaves in the database: its row in
// kvarn_zasilky (columns named by the field table, checked against the table
// itself) with one kvarn_soubory row per file, and the server's answer.
#include "conversion/FormField.h"
#include "conversion/PdfPrilohy.h"
#include "conversion/XMLResponse.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDbConnection;

namespace kres::kvarn {

// The INSERT the field table asks for: the non-empty SqlName of each row, in
// table order, each a column `kvarn_zasilky` really has (compared without
// case). A row naming an unknown column, or a column twice, gives no
// statement and a message in `chyba`.
struct TVlozeni
{
    QString sql;
    QStringList sloupce; // as the table spells them
    QList<int> radky;    // index in the field table of each column
};
bool SestavVlozeni(const TFormFields& fields, const QStringList& sloupceTabulky, TVlozeni& out,
                   QString& chyba);

// Writes the submission row and its file rows in one transaction (a savepoint
// inside one the caller holds). False with `chyba`; nothing is left behind.
bool StoreSubmission(TDbConnection& conn, const TFormFields& fields, const QList<TPDFPrilohy>& rows,
                     const QString& xmlsoubor, const QString& kodzak, QString* chyba = nullptr);

// A submission with this recipient barcode is stored already. Throws TDbError.
bool CarovyKodExistuje(TDbConnection& conn, const QString& kod);

// The server's answer into the submission's row; false when the row is
// missing or the write failed.
bool StoreSendResult(TDbConnection& conn, const TXMLResponse& r);

// The request did not get through: status "99" with the reason.
inline constexpr const char* kStatusNeodeslano = "99";
bool OznacNeodeslano(TDbConnection& conn, const QString& xmlsoubor);

QString MsgOdeslano();   // the message stored for an accepted submission
QString MsgNeodeslano(); // the message stored with "99"

} // namespace kres::kvarn
