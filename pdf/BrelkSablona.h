#pragma once
// Stored window templates (table brelk_sablona): the preset ones shipped with
// the database and the user's own, at most one per window type.
#include "core/AppTypes.h"
#include "pdf/AddressWindows.h"

#include <QString>

#include <optional>

class TDbConnection;

struct TBrelkSablona
{
    QString nazev;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    kres::pdf::TWindowFields fields() const { return kres::pdf::TWindowFields::fromMm(x, y, width, height); }
};

namespace kres::pdf {

// Names of the user's own rows.
QString VlastniNazev(TTypOkna typ);

// The first template of `typ`: the user's own, or the preset one. Empty when
// there is none or the database fails (the failure is logged).
std::optional<TBrelkSablona> NactiSablonu(TDbConnection& conn, TTypOkna typ, bool prednastavena);

// Stores the user's own window of `typ` (insert on first save, update
// afterwards), in one transaction. Fields that are not all positive numbers
// leave the stored window alone and return false; a database error leaves
// the table as it was and returns false.
bool UlozVlastniSablonu(TDbConnection& conn, TTypOkna typ, const TWindowFields& f);

// Loads the user's own windows into `pozice`, each only when it passes
// CheckWindowMm; returns which windows were taken (bit 1 sender, bit 2 address).
int NactiVlastniPozice(TDbConnection& conn, TBrelkPozice& pozice);

} // namespace kres::pdf
