#pragma once
// The PDF files of a conversion submission and the checks each must pass:
// the static ones when the file is added, the dynamic ones whenever its
// printing, its conversion or the envelope's sheet limit changes.
#include "core/AppTypes.h"

#include <QString>

struct TTypVyplatneho;

namespace kres::kvarn {

enum TKvarnChyba
{
    kcOk = 0,
    kcNelzeCist = -1,
    kcNeniA4 = -2,
    kcMocListu = -3,
    kcSifrovany = -4,
    kcDlouhyNazev = -5,
    kcVlozeneSoubory = -6,
    kcBezPodpisu = -7,
};

// Limits of one submission.
inline constexpr int kMaxSouboru = 100;
inline constexpr int kMaxListuSouboru = 99;
inline constexpr int kMaxDelkaNazvu = 40;
inline constexpr qint64 kMaxVelikostPdf = 15000000; // all valid files together
inline constexpr qint64 kMaxVelikostXml = 20971520; // the generated document
inline constexpr int kListuDomaci = 99;             // sheet limit of an envelope
inline constexpr int kListuZahranici = 8;

QString MsgNelzeOtevrit();
QString MsgNeniA4();
QString MsgMocListu();
QString MsgSifrovany();
QString MsgDlouhyNazev();
QString MsgVlozeneSoubory();
QString MsgBezPodpisu();

// One row of the file list.
struct TPDFPrilohy
{
    TFixedText<200> cFileName;
    QString cPathFileName;
    int iPageCount = 0;
    int iSheetsCount = 0;
    qint64 iFileSize = 0;
    quint8 iSignCount = 0;
    TFixedText<5> aA4;
    quint8 aCBStrana = 0;   // 0 one-sided, 1 two-sided
    quint8 aKonvStrana = 0; // 0 without conversion, 1 with
    int cisloVyberu = 0;    // running number in the names of the row's selectors
    int ErrStaticCode = 0;
    TFixedText<200> ErrStaticMsg;
    int ErrDynCode = 0;
    TFixedText<200> ErrDynMsg;

    bool VChybe() const { return ErrStaticCode != 0 || ErrDynCode != 0; }
    // The static error first, then the dynamic one.
    QString Chyba() const;
};

// Sheets of `pages` printed one-sided (printing 0) or duplex (1), one more
// for the conversion sheet.
int SheetCount(int pages, int printing, int conversion);

// 99 for domestic types and for foreign ones that are not "rest of the
// world" (kEu set, kSvet not 2); 8 otherwise, and without a type.
int MaxSheetsPerEnvelope(const TTypVyplatneho* typ);

// The static checks of a file (name, path and size already set).
void AnalyseAttachment(TPDFPrilohy& row);
// The dynamic checks after printing, conversion or the limit changed.
void RecheckAttachment(TPDFPrilohy& row, int maxSheets);

} // namespace kres::kvarn
