#pragma once
// "Uložit adresáta" and "Uložit odesílatele" of the one-off form: an address
// typed on the form goes into its book, replacing the entry with the same
// company (and person) after the user agreed.
#include "addresses/AddressRecords.h"

#include <QList>
#include <QString>

class TDbConnection;

namespace kres::letters {

// Entries of the book that match the address (by company and person, or by
// person alone when there is no company); -1 on a database error.
int PocetShod(TDbConnection& conn, TAdresar kniha, const TAdresaPole& a);
// Updates the matching entries (`prepsat`) or inserts a new one. The
// recipient's country is NULL when `a.iso` is empty. False with `chyba`.
bool UlozDoAdresare(TDbConnection& conn, TAdresar kniha, const TAdresaPole& a, bool prepsat, QString& chyba);

// The entries of a book for the one-off page's picker, in table order,
// trimmed and cut to the page's field limits.
QList<TAdresaPole> NactiVyber(TDbConnection& conn, TAdresar kniha);
// "company, person", or whichever of the two is there.
QString TextVyberu(const TAdresaPole& a);

QString MsgAdresatExistuje();
QString MsgOdesilatelExistuje();

} // namespace kres::letters
