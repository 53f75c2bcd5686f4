/*
 * Checks each PDF of a submission and counts its sheets. AnalyseAttachment opens the file once,
 * with signatures read offline. It sets the static error and the page, sheet and signature counts.
 * RecheckAttachment recomputes sheets from the stored page count and sets the dynamic error
 * against the envelope limit that MaxSheetsPerEnvelope gives. Most messages reuse the letter
 * module's texts.
 */
#include "conversion/PdfPrilohy.h"

#include "db/SqlDataModule.h"
#include "letters/PdfPrilohy.h"
#include "pdf/PdfInfo.h"

#include <QFileInfo>

namespace kres::kvarn {

// The texts the letter forms show for the same faults.
QString MsgNelzeOtevrit()
{
    return kres::letters::MsgNelzeOtevrit();
}
QString MsgNeniA4()
{
    return kres::letters::MsgNeniA4();
}
QString MsgMocListu()
{
    return kres::letters::MsgMocStran();
}
QString MsgSifrovany()
{
    return kres::letters::MsgSifrovany();
}
QString MsgDlouhyNazev()
{
    return QStringLiteral("Název PDF souboru je delší než %1 znaků.").arg(kMaxDelkaNazvu);
}
QString MsgVlozeneSoubory()
{
    return kres::letters::MsgVlozeneSoubory();
}
QString MsgBezPodpisu()
{
    return QStringLiteral("Pro konverzi dokumentu, musí být PDF podepsaný.");
}

QString TPDFPrilohy::Chyba() const
{
    if (ErrStaticCode != 0)
        return ErrStaticMsg;
    if (ErrDynCode != 0)
        return ErrDynMsg;
    return {};
}

int SheetCount(int pages, int printing, int conversion)
{
    // A conversion value of 1 adds one sheet to the letters' count; any other value adds none.
    return kres::letters::Sheets(pages, printing) + (conversion == 1 ? 1 : 0);
}

int MaxSheetsPerEnvelope(const TTypVyplatneho* typ)
{
    if (typ && (typ->kCZ != 0 || (typ->kEu != 0 && typ->kSvet != 2)))
        return kListuDomaci;
    return kListuZahranici;
}

void AnalyseAttachment(TPDFPrilohy& r)
{
    r.ErrStaticCode = 0;
    r.ErrStaticMsg = QString();
    auto chyba = [&r](int code, const QString& text) {
        r.ErrStaticCode = code;
        r.ErrStaticMsg = text;
    };

    TPdfInfo info;
    info.OfflineMode = true;
    info.RevocationCheck = TRevocationCheck::None;
    info.IgnoreChainValidationErrors = true;
    info.Start(r.cPathFileName);
    if (info.ErrCode() >= 1) {
        chyba(kcNelzeCist, info.ErrCode() == TPdfInfo::kErrCannotOpen || info.Err().isEmpty()
                               ? MsgNelzeOtevrit()
                               : info.Err());
        // An unreadable file still counts as one page, so its sheet count stays usable in totals.
        r.iPageCount = 1;
        r.iSheetsCount = SheetCount(1, r.aCBStrana, r.aKonvStrana);
        return;
    }
    r.iPageCount = info.PageCount();
    r.iSheetsCount = SheetCount(r.iPageCount, r.aCBStrana, r.aKonvStrana);
    // Clamped to 0..255 so the count fits the quint8 field.
    r.iSignCount = quint8(qBound(0, info.SignCount(), 255));
    if (info.VerifyFormatPaper() != 0) {
        r.aA4 = QStringLiteral("Ne");
        chyba(kcNeniA4, MsgNeniA4());
    } else {
        r.aA4 = QStringLiteral("Ano");
    }
    // An A4 fault ends the static checks, so it is the error reported for that file.
    if (r.ErrStaticCode != 0)
        return;
    // Each later hit replaces the earlier one.
    if (r.iSheetsCount > kMaxListuSouboru)
        chyba(kcMocListu, MsgMocListu());
    if (info.IsEncrypted())
        chyba(kcSifrovany, MsgSifrovany());
    if (info.AttachedCount() > 0)
        chyba(kcVlozeneSoubory, MsgVlozeneSoubory());
    // Only the file name's length counts, in characters, not the folder path.
    if (QFileInfo(r.cPathFileName).fileName().size() > kMaxDelkaNazvu)
        chyba(kcDlouhyNazev, MsgDlouhyNazev());
}

void RecheckAttachment(TPDFPrilohy& r, int maxSheets)
{
    r.iSheetsCount = SheetCount(r.iPageCount, r.aCBStrana, r.aKonvStrana);
    r.ErrDynCode = 0;
    r.ErrDynMsg = QString();
    // Too many sheets takes precedence. A conversion without a signature is reported only when the
    // sheets fit.
    if (maxSheets < r.iSheetsCount) {
        r.ErrDynCode = kcMocListu;
        r.ErrDynMsg = MsgMocListu();
    } else if (r.aKonvStrana == 1 && r.iSignCount == 0) {
        r.ErrDynCode = kcBezPodpisu;
        r.ErrDynMsg = MsgBezPodpisu();
    }
}

} // namespace kres::kvarn
