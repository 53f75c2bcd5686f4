#pragma once
// Following sent letters up from the command line: the overview of sent
// letters as CSV or JSON, posting receipts and cancelling a letter, each
// with the code the overview page uses.
#include "letters/PrehledData.h"
#include "letters/PrehledFiltr.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class TDatModule;
class TSqlDataModule;

namespace kres::cli {

class TCliVystup;

class TCliPrehled
{
public:
    TCliPrehled(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out);

    // `overview export`: the user's letters of the period (one date alone is
    // that day), newest sent first, to `soubor` or standard output.
    int Export(std::optional<QDate> od, std::optional<QDate> doDne, const QString& format,
               const QString& soubor);
    // `receipt`: the receipts of `cisla` into the folder `slozka`.
    int Listky(const QString& slozka, const QStringList& cisla);
    // `cancel`: the letter with the posting number `cislo`.
    int Storno(const QString& cislo);

private:
    // The user's rows of a filter; false (and the message said) when the database fails.
    bool Nacti(const letters::TPrehledFiltr& f, QList<letters::TPrehledData>& rows);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TCliVystup& m_out;
};

} // namespace kres::cli
