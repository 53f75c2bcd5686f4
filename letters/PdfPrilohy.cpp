/*
 * Runs the PDF checks on a one-off form row (TPDFPrilohy) and on a bulk letter (TPdfFiles), and
 * recomputes sheets and errors when the print side, the attachments or the sizes change. Both
 * types share the Checks template. A TPDFPrilohy shows the last error set on it. A TBasicNodeData
 * instead keeps the separate parts of its error, and Prepocitej picks the one to show. nactiInfo
 * must run first, because the later calls start from the pages and original counts it stores.
 */
#include "letters/PdfPrilohy.h"

#include "pdf/PdfInfo.h"

#include <QFileInfo>

namespace kres::letters {

QString MsgNelzeOtevrit()
{
    return QStringLiteral("Nelze otevřít PDF soubor.");
}
QString MsgNeniA4()
{
    return QStringLiteral("Pdf není ve velikosti A4.");
}
QString MsgMocStran()
{
    return QStringLiteral("Překročen maximální počet stran.");
}
QString MsgSifrovany()
{
    return QStringLiteral("Pdf soubor je šifrován");
}
QString MsgDlouhyNazev()
{
    return QStringLiteral("Název PDF souboru je delší než %1 znaků.").arg(kMaxDelkaNazvu);
}
QString MsgVlozeneSoubory()
{
    return QStringLiteral("Pdf soubor obsahuje vložené soubory.");
}
QString MsgVelikostSouboru()
{
    return QStringLiteral("Byla překročena maximální velikost PDF souboru 20 MB.");
}
QString MsgVelikostSouboru2()
{
    return QStringLiteral("Byla překročena maximální velikost PDF souborů.");
}

// For example, with side 1 (both sides): 5 pages gives 2 + 1 = 3 sheets, and 1 or 0 pages gives 1
// sheet. With any other side value, sheets equal pages.
int Sheets(int pages, int side)
{
    if (side != 1)
        return pages;
    const int h = pages / 2;
    if (h == 0)
        return 1;
    return h + (pages % 2 != 0 ? 1 : 0);
}

namespace {

// The checks shared by both records; each later failing check overwrites
// the code and text of an earlier one.
template <typename R> void Checks(R& r, TPdfInfo& info, int& pages)
{
    r.ZrusChybu();
    info.Start(r.cPathFileName);
    // An unreadable file gets one page and skips all other checks. Its sheet count is left as it
    // was.
    if (info.ErrCode() >= 1) {
        r.NastavChybu(pcNelzeCist, info.ErrCode() == TPdfInfo::kErrCannotOpen || info.Err().isEmpty()
                                       ? MsgNelzeOtevrit()
                                       : info.Err());
        pages = 1;
        r.iPageCount = 1;
        return;
    }
    pages = info.PageCount();
    r.iPageCount = pages;
    r.iSheetsCount = Sheets(pages, r.aCBStrana);
    if (info.VerifyFormatPaper() != 0) {
        r.aA4 = QStringLiteral("Ne");
        r.NastavChybu(pcNeniA4, MsgNeniA4());
    } else {
        r.aA4 = QStringLiteral("Ano");
    }
    // The page-limit error is set only when there is no A4 error yet. Every later failing check
    // overwrites it.
    if (r.iPdfError == 0 && r.iSheetsCount > kMaxListu)
        r.NastavChybu(pcMocStran, MsgMocStran());
    if (info.IsEncrypted())
        r.NastavChybu(pcSifrovany, MsgSifrovany());
    if (info.AttachedCount() > 0)
        r.NastavChybu(pcVlozeneSoubory, MsgVlozeneSoubory());
    // Only the file name is measured, without the folder.
    if (QFileInfo(r.cPathFileName).fileName().size() > kMaxDelkaNazvu)
        r.NastavChybu(pcDlouhyNazev, MsgDlouhyNazev());
}

// Only the page-limit error comes and goes with the sheets; a file that has
// another error keeps it.
template <typename R> void PageLimit(R& r, int sheets)
{
    // For example, a file with an A4 error and 60 sheets keeps its A4 error. Going back under 55
    // sheets clears only a page-limit error.
    if (sheets > kMaxListu) {
        if (r.iPdfError == 0 || r.iPdfError == pcMocStran)
            r.NastavChybu(pcMocStran, MsgMocStran());
    } else if (r.iPdfError == pcMocStran) {
        r.ZrusChybu();
    }
}

} // namespace

void nactiInfo(TPDFPrilohy& r, bool limitVelikosti)
{
    TPdfInfo info;
    info.OfflineMode = true;
    int pages = 0;
    Checks(r, info, pages);
    // An unreadable file gets no size check.
    if (r.iPdfError == pcNelzeCist)
        return;
    if (limitVelikosti && r.iFileSize > kMaxVelikostPdf)
        r.NastavChybu(pcVelikost, MsgVelikostSouboru());
}

void nactiInfo(TPdfFiles& n)
{
    TPdfInfo info;
    int pages = 0;
    Checks(n, info, pages);
    // The original counts are updated only from a readable file. kontrola starts from them.
    if (n.iPdfError != pcNelzeCist) {
        n.iPageCountOrig = n.iPageCount;
        n.iSheetsCountOrig = n.iSheetsCount;
    }
    // The page error follows the sheets; everything else belongs to the file.
    n.iChybaSouboru = n.iPdfError == pcMocStran ? 0 : n.iPdfError;
    n.aChybaSouboru = n.iChybaSouboru != 0 ? n.aPDFErrorMessage.str() : QString();
    n.Prepocitej();
}

void ZmenaStrany(TPDFPrilohy& r)
{
    r.iSheetsCount = Sheets(r.iPageCount, r.aCBStrana);
    PageLimit(r, r.iSheetsCount);
}

void kontrola(TPdfFiles& n, int extraPages, int extraSheets)
{
    // Starting from the original counts keeps repeated calls from adding the extras twice. Extra
    // pages are added only when there are extra sheets.
    n.iSheetsCount = Sheets(n.iPageCountOrig, n.aCBStrana);
    n.iPageCount = n.iPageCountOrig;
    if (extraSheets > 0) {
        n.iSheetsCount += extraSheets;
        n.iPageCount += extraPages;
    }
    n.Prepocitej();
}

void KontrolaVelikostiPDF(TPdfFiles& n, qint64 velikostPriloh)
{
    // With no attachments, the file alone is measured against 20 MiB (code 1). Otherwise the file
    // plus its attachments is measured against kMaxVelikostZasilky (code 2). When the limit is not
    // exceeded, iChybaVelikosti keeps the value it had before.
    if (velikostPriloh == 0) {
        if (n.iFileSize > kMaxVelikostPdf)
            n.iChybaVelikosti = 1;
    } else if (n.iFileSize + velikostPriloh > kMaxVelikostZasilky) {
        n.iChybaVelikosti = 2;
    }
    n.Prepocitej();
}

} // namespace kres::letters

void TPDFPrilohy::NastavChybu(int code, const QString& text)
{
    aPdfError = true;
    iPdfError = code;
    aPDFErrorMessage = text;
}

void TPDFPrilohy::ZrusChybu()
{
    aPdfError = false;
    iPdfError = 0;
    aPDFErrorMessage = QString();
}

void TBasicNodeData::NastavChybu(int code, const QString& text)
{
    aPdfError = true;
    iPdfError = code;
    aPDFErrorMessage = text;
}

void TBasicNodeData::ZrusChybu()
{
    aPdfError = false;
    iPdfError = 0;
    aPDFErrorMessage = QString();
}

void TBasicNodeData::Prepocitej()
{
    using namespace kres::letters;
    // For example, an encrypted file with 60 sheets shows the encryption error. If it also has
    // size error 2, the text for all files shows instead.
    if (iChybaVelikosti != 0)
        NastavChybu(pcVelikost, iChybaVelikosti == 1 ? MsgVelikostSouboru() : MsgVelikostSouboru2());
    else if (iChybaSouboru != 0)
        NastavChybu(iChybaSouboru, aChybaSouboru);
    else if (iSheetsCount > kMaxListu)
        NastavChybu(pcMocStran, MsgMocStran());
    else
        ZrusChybu();
}

// The new file error is recorded and then the shown error is rebuilt, so a size error that is
// still set keeps precedence over it.
void TBasicNodeData::NastavChybuSouboru(int code, const QString& text)
{
    iChybaSouboru = code;
    aChybaSouboru = text;
    Prepocitej();
}
