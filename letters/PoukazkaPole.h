#pragma once
// The single-character boxes of the money order: spreading a value over a
// group of boxes, reading it back, and the previews of the counterfoil.
#include <QString>
#include <QStringList>

namespace kres::letters {

// The box groups of the printed form.
enum TSkupinaPoli
{
    spCastka,    // 8 boxes, right-aligned
    spPUcet,     // 6, right-aligned
    spUcet,      // 10, right-aligned
    spKBanky,    // 4, from the left
    spKSymbol,   // 4, from the left, "q" = empty
    spVarSymbol, // 10, from the left, "q" = empty
    spSpecSymbol // 10, from the left, "q" = empty
};

int PocetPoli(TSkupinaPoli s);
bool ZarovnatVpravo(TSkupinaPoli s);
// Empty boxes read as "q" in the symbol groups.
bool JeSymbol(TSkupinaPoli s);
// Box name prefix as the dialog names its edits ("edtCastka_").
QString JmenoSkupiny(TSkupinaPoli s);

// Spreads `value` over `boxes` (each holding at most one character). From
// the left a "q" leaves its box as it is; right-aligned the value's last
// character goes into the last box. Boxes the value does not reach keep
// their text.
void rozlozEdtPole(QStringList& boxes, const QString& value, bool vpravo);
// The boxes joined; empty boxes contribute "q" when `symbol`, else nothing.
QString SpojPole(const QStringList& boxes, bool symbol);

// Counterfoil line of the account: "prefix-account/bank" with the parts
// that are present.
QString UcetRadek(const QString& predcisli, const QString& ucet, const QString& banka);
// A symbol as printed: its digits without the empty boxes.
QString SymbolNahled(const QStringList& boxes);

} // namespace kres::letters
