#pragma once
// Amounts in Czech words as the money order prints them: written together,
// without spaces ("jednostodvacetpět").
#include <QPair>
#include <QString>

namespace kres::letters {

// `masculine` picks "jeden" over "jedna" for a trailing one.
QString CastkaSlovy(qint64 v, bool masculine = false);
// The crowns of an amount text ("125", "125,50", "125.50"): haléře are not
// printed in words; empty for a text that holds no number.
QString CastkaSlovy(const QString& castka);
// Words split over the two preview lines (35 characters on the first).
QPair<QString, QString> RozdelSlova(const QString& slova, int prvniRadek = 35);

} // namespace kres::letters
