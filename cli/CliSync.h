#pragma once
// One pass of the status synchronisation of the conversion items, as the
// program runs it after its login, waited for to its end.
class TDatModule;
class TSqlDataModule;

namespace kres::cli {

class TCliVystup;

class TCliSync
{
public:
    TCliSync(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out);
    // `sync`. An exit code.
    int Pruchod();

private:
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TCliVystup& m_out;
};

} // namespace kres::cli
