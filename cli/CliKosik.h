#pragma once
// The basket from the command line: pricing and sending with the basket's own
// workers, the same items and the same messages as its page.
class TDatModule;
class TSqlDataModule;

namespace kres::cli {

class TCliVystup;

class TCliKosik
{
public:
    TCliKosik(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out);

    // `basket price`, and `basket send --dry-run`. An exit code.
    int Cena();
    // `basket send`.
    // `overeni`: only the letters of unknown outcome, with the duplicate check.
    int Odesli(bool overeni = false);

private:
    void Celkem();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TCliVystup& m_out;
};

} // namespace kres::cli
