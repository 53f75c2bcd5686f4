#pragma once
// The address import from the command line: the import window's worker, with
// the answer to every duplicate given by an option instead of a question.
#include <QString>

#include <optional>

class TDatModule;
class TSqlDataModule;

namespace kres::cli {

class TCliVystup;

class TCliAdresy
{
public:
    TCliAdresy(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out);
    // `addresses import`. `prepsat`: the answer to every duplicate (true
    // overwrites, false skips); without it the setting's duplicate check
    // decides whether duplicates are looked for, and they are skipped. An exit code.
    int Import(const QString& soubor, bool odesilatele, std::optional<bool> prepsat);

private:
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TCliVystup& m_out;
};

} // namespace kres::cli
