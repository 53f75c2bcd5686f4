#pragma once
// The category and postage-type lists of the entry forms for a country.
#include "addresses/AddressRecords.h"
#include "db/SqlDataModule.h"

namespace kres::letters {

// Categories are offered from this database version on.
inline constexpr int kMinVerzeKategorii = 120;

// Categories for the selected country: the domestic ones for "CZ", else the
// foreign ones of the country's zone (EU or the rest of the world).
TItemList KategorieProStat(TSqlDataModule& sql, const TISOStaty& stat);
// Postage types of the category that may be sent to the country: types of
// a foreign category with service "8" need the country's `dolv` 1, or
// `dolv` 2 with `dodejka` 1.
TItemList VyplatneProKategorii(const TSqlDataModule& sql, int druh, const TISOStaty& stat);
// The record behind a list entry (its object is `vId`); null when none.
const TTypVyplatneho* VyplatneZaznam(const TSqlDataModule& sql, qint64 vId);

// The home-country entry of the country lists.
TISOStaty DomaciStat();

} // namespace kres::letters
