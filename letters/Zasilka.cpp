/*
 * Fills and lists the money-order values. DoplnSymboly puts placeholders into empty symbol fields.
 * Hodnoty returns all 18 values in the order in which PoukazkaSloupce names the `velmora` columns,
 * and PrikazyPolozky pairs the two by index.
 */
#include "letters/Zasilka.h"

#include <QStringList>

void TPoukazka::DoplnSymboly()
{
    // Each filler matches its field's width: 10 for the variable and specific symbols, 4 for the
    // constant one.
    if (PK_varsymbol.isEmpty())
        PK_varsymbol = QString(10, u'q');
    if (PK_specsymbol.isEmpty())
        PK_specsymbol = QString(10, u'q');
    if (PK_konstsymbol.isEmpty())
        PK_konstsymbol = QString(4, u'q');
}

QStringList TPoukazka::Hodnoty() const
{
    // Index 9 is the payment purpose, placed before the addresses just as pk_ucel_platby is in the
    // column list.
    return {PK_castka,      PK_pred_ucet, PK_ucet,    PK_kodbanky,   PK_varsymbol, PK_specsymbol,
            PK_konstsymbol, PK_zprava1,   PK_zprava2, PK_ucelplatby, PK_adr1,      PK_adr2,
            PK_adr3,        PK_adr4,      PK_ods1,    PK_ods2,       PK_ods3,      PK_ods4};
}

namespace kres::letters {

const QStringList& PoukazkaSloupce()
{
    // Column names differ from field names in places, such as pk_pred_uctu for PK_pred_ucet, so
    // the pairing rests on position alone.
    static const QStringList s = {QStringLiteral("pk_castka"),
                                  QStringLiteral("pk_pred_uctu"),
                                  QStringLiteral("pk_ucet"),
                                  QStringLiteral("pk_kod_banky"),
                                  QStringLiteral("pk_variabilni_symbol"),
                                  QStringLiteral("pk_specificky_symbol"),
                                  QStringLiteral("pk_konstantni_symbol"),
                                  QStringLiteral("pk_zprava_prijemce1"),
                                  QStringLiteral("pk_zprava_prijemce2"),
                                  QStringLiteral("pk_ucel_platby"),
                                  QStringLiteral("pk_adr1"),
                                  QStringLiteral("pk_adr2"),
                                  QStringLiteral("pk_adr3"),
                                  QStringLiteral("pk_adr4"),
                                  QStringLiteral("pk_ods1"),
                                  QStringLiteral("pk_ods2"),
                                  QStringLiteral("pk_ods3"),
                                  QStringLiteral("pk_ods4")};
    return s;
}

} // namespace kres::letters
