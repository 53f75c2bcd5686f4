#pragma once
// The PDF files of a letter as the entry forms collect them, and the checks a
// file must pass before its letter may enter the basket.
#include "addresses/AddressRecords.h"
#include "core/AppTypes.h"

#include <QString>

// Error codes of a file (0 = valid).
enum TPdfChyba
{
    pcOk = 0,
    pcNelzeCist = -1,
    pcNeniA4 = -2,
    pcMocStran = -3,
    pcSifrovany = -4,
    pcDlouhyNazev = -5,
    pcVlozeneSoubory = -6,
    pcVelikost = -7,
};

namespace kres::letters {

// One file: at most 20 MiB; all files of one letter together at most this.
inline constexpr qint64 kMaxVelikostPdf = 0x1400000;
inline constexpr qint64 kMaxVelikostZasilky = 30177525;
// Sheets of one file (and of one bulk letter with its attachments).
inline constexpr int kMaxListu = 55;
// Totals of the one-off form turn red from here.
inline constexpr int kCervenychListu = 56;
// Longest file name (without folder) a letter may carry.
inline constexpr int kMaxDelkaNazvu = 70;

QString MsgNelzeOtevrit();
QString MsgNeniA4();
QString MsgMocStran();
QString MsgSifrovany();
QString MsgDlouhyNazev();
QString MsgVlozeneSoubory();
QString MsgVelikostSouboru();  // one file over 20 MiB
QString MsgVelikostSouboru2(); // the files of a letter together

// Sheets for `pages` printed on one side (side != 1) or both (side == 1).
int Sheets(int pages, int side);

} // namespace kres::letters

// A file of the one-off form, or an attachment of the bulk form.
struct TPDFPrilohy
{
    TFixedText<200> cFileName;
    QString cPathFileName;
    int iPageCount = 0;
    int iSheetsCount = 0;
    qint64 iFileSize = 0;
    bool aPdfError = false;
    int iPdfError = 0;
    TFixedText<200> aPDFErrorMessage;
    TFixedText<5> aA4;
    quint8 aCBStrana = 0;

    bool Platny() const { return iPdfError == 0; }
    void NastavChybu(int code, const QString& text);
    void ZrusChybu();
};

// A letter of the bulk form; totals include its attachments and money order.
struct TBasicNodeData
{
    QString cFileName;
    QString cPathFileName;
    int cRandom = 0;
    int cOrder = 0;
    int iPageCount = 0;
    int iSheetsCount = 0;
    int iPageCountOrig = 0;
    int iSheetsCountOrig = 0;
    QString aSigned;
    QString aSignedInfo;
    bool aPdfError = false;
    int iPdfError = 0;
    qint64 iFileSize = 0;
    TFixedText<200> aPDFErrorMessage;
    QString aA4;
    quint8 aCBStrana = 0;
    TAdrAdresar aAdrAdresa;
    bool aAdrSelected = false;

    // The parts the shown error is made of, so that a size or page error
    // that goes away uncovers what the file itself is found to have:
    // the file's own error (checks, preview), the size error (0 none, 1 the
    // 20 MB text, 2 the text for all files) and the sheets.
    int iChybaSouboru = 0;
    QString aChybaSouboru;
    int iChybaVelikosti = 0;

    void NastavChybu(int code, const QString& text);
    void ZrusChybu();
    // The shown error from its parts: size, then the file's own, then sheets.
    void Prepocitej();
    // An error found later for the file itself (the envelope preview).
    void NastavChybuSouboru(int code, const QString& text);
};

struct TPdfFiles : TBasicNodeData
{
};

namespace kres::letters {

// Reads the file's information and runs the file checks. The one-off form's
// rows and the bulk attachments read with `offline` on; only the one-off
// form's rows get the 20 MiB check here (`limitVelikosti`).
void nactiInfo(TPDFPrilohy& r, bool limitVelikosti);
void nactiInfo(TPdfFiles& n);

// The print side of a row changed: sheets again and the page-limit error.
void ZmenaStrany(TPDFPrilohy& r);
// A bulk letter's totals after its side or its attachments changed;
// `extraPages`/`extraSheets` are the attachments' and the money order's.
void kontrola(TPdfFiles& n, int extraPages, int extraSheets);
// Size checks of a bulk letter given the size of its valid attachments.
void KontrolaVelikostiPDF(TPdfFiles& n, qint64 velikostPriloh);

} // namespace kres::letters
