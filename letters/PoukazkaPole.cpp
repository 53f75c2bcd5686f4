/*
 * Describes each box group of the printed form (its box count, whether it is right-aligned,
 * whether it is a symbol, and its edit-name prefix) and moves values between a string and a list
 * of single-character boxes. rozlozEdtPole spreads a value over the boxes and SpojPole joins them
 * back, writing "q" for empty symbol boxes so the joined text keeps its positions. UcetRadek and
 * SymbolNahled build the counterfoil previews from such values.
 */
#include "letters/PoukazkaPole.h"

namespace kres::letters {

int PocetPoli(TSkupinaPoli s)
{
    switch (s) {
    case spCastka:
        return 8;
    case spPUcet:
        return 6;
    case spUcet:
    case spVarSymbol:
    case spSpecSymbol:
        return 10;
    case spKBanky:
    case spKSymbol:
        return 4;
    }
    // Reached only for a value outside the enumerators, which then has no boxes.
    return 0;
}

bool ZarovnatVpravo(TSkupinaPoli s)
{
    return s == spCastka || s == spPUcet || s == spUcet;
}

bool JeSymbol(TSkupinaPoli s)
{
    return s == spKSymbol || s == spVarSymbol || s == spSpecSymbol;
}

QString JmenoSkupiny(TSkupinaPoli s)
{
    switch (s) {
    case spCastka:
        return QStringLiteral("edtCastka_");
    case spPUcet:
        return QStringLiteral("edtPUcet_");
    case spUcet:
        return QStringLiteral("edtUcet_");
    case spKBanky:
        return QStringLiteral("edtKBanky_");
    case spKSymbol:
        return QStringLiteral("edtKSymbol_");
    case spVarSymbol:
        return QStringLiteral("edtVS_");
    case spSpecSymbol:
        return QStringLiteral("edtSS_");
    }
    return {};
}

void rozlozEdtPole(QStringList& boxes, const QString& value, bool vpravo)
{
    if (!vpravo) {
        // Copying stops at the shorter of the boxes and the value, and a "q" skips its box. For
        // example, "12q4" into 4 boxes sets boxes 0, 1 and 3 and leaves box 2 as it was.
        for (qsizetype k = 0; k < boxes.size() && k < value.size(); ++k)
            if (value[k] != u'q')
                boxes[k] = value[k];
        return;
    }
    // Both lists are walked from their ends. "1234" into 8 boxes fills boxes 4 to 7, and a
    // 10-character value in 8 boxes loses its first two characters. Right-aligned, a "q" is copied
    // like any other character.
    qsizetype p = value.size() - 1;
    for (qsizetype k = boxes.size() - 1; k >= 0 && p >= 0; --k, --p)
        boxes[k] = value[p];
}

QString SpojPole(const QStringList& boxes, bool symbol)
{
    QString out;
    for (const QString& b : boxes)
        out += b.isEmpty() && symbol ? QStringLiteral("q") : b;
    return out;
}

QString UcetRadek(const QString& predcisli, const QString& ucet, const QString& banka)
{
    const QString b = banka.isEmpty() ? QString() : QStringLiteral("/") + banka;
    // "19", "123456" and "0800" give "19-123456/0800". Without a prefix this is "123456/0800", and
    // without a bank there is no slash.
    return predcisli.isEmpty() ? ucet + b : predcisli + u'-' + ucet + b;
}

QString SymbolNahled(const QStringList& boxes)
{
    // Empty boxes add nothing here, so ["1","","3"] previews as "13".
    return SpojPole(boxes, false);
}

} // namespace kres::letters
