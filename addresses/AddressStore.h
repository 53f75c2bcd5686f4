#pragma once
// Statements of both address books. Every value travels as a bound parameter;
// table and column names are fixed here, never taken from outside.
#include "addresses/AddressRecords.h"
#include "addresses/LogoFiles.h"
#include "db/Sqlite.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kres::addr {

// ---- the books

// A book's table and id column, named once for every statement of the book.
struct TKniha
{
    const char* tabulka;
    const char* id;
};
const TKniha& Kniha(TAdresar adresar);

// The one write path of a book, used by the edit dialogs and the import
// alike; the statements are prepared once and serve any number of rows.
// Senders have no salutation and no country: those fields are not written.
class TZapisAdres
{
public:
    // How a recipient without a country is kept: the book's own dialogs and
    // the import store an empty code, the letter forms leave the column NULL.
    enum class TBezStatu
    {
        Prazdny,
        Null
    };
    TZapisAdres(TDbConnection& conn, TAdresar adresar, TBezStatu bezStatu = TBezStatu::Prazdny);
    // The new row's id; a sender takes the highest id + 1.
    qint64 Vloz(const TAdresaPole& p);
    void Uloz(qint64 id, const TAdresaPole& p);

private:
    void bind(TDbStatement& st, int prvni, const TAdresaPole& p);

    TDbConnection& m_conn;
    TAdresar m_adresar;
    TBezStatu m_bezStatu;
    TDbStatement m_vloz;
    TDbStatement m_uloz;
};

// Whether the book still holds the row.
bool Existuje(TDbConnection& conn, TAdresar adresar, qint64 id);
// A row of either book as the edit dialog and the duplicate question show it.
std::optional<TAdresaPole> NactiZaznam(TDbConnection& conn, TAdresar adresar, qint64 id);

// ---- countries

struct TStat
{
    QString iso;
    QString nazev;
};
// Every row of `staty` by name, as the dialog's list shows them.
QList<TStat> NactiStaty(TDbConnection& conn);
// The letter forms' list: the home country first, then the table's rows.
QList<TISOStaty> NactiISOStaty(TDbConnection& conn);

// ---- recipients

// Ids of the recipients in list order (by firm); with a search text only
// those whose firm or person contains it.
std::vector<qint64> AdresatiIds(TDbConnection& conn, const QString& hledat = {});
// The rows of the given ids (with the country name), in the order of `ids`.
QList<TAdresatRadek> NactiAdresaty(TDbConnection& conn, const std::vector<qint64>& ids);
std::optional<TAdresaPole> NactiAdresata(TDbConnection& conn, qint64 id);
QString IsoAdresata(TDbConnection& conn, qint64 id);
// One-row shorthands of TZapisAdres.
qint64 VlozAdresata(TDbConnection& conn, const TAdresaPole& p);
void UlozAdresata(TDbConnection& conn, qint64 id, const TAdresaPole& p);

struct TVysledekMazani
{
    int smazano = 0;
    qint64 chybneId = 0; // 0 when everything was deleted
    QString chyba;
};
// Deletes in the given order; stops at the first failure keeping what was deleted.
TVysledekMazani SmazAdresaty(TDbConnection& conn, const std::vector<qint64>& ids);

// ---- senders and logos

std::vector<qint64> OdesilateleIds(TDbConnection& conn, bool sestupne = false);
QList<TODSData> NactiOdesilatele(TDbConnection& conn, const std::vector<qint64>& ids);
std::optional<TODSData> NactiOdesilatele(TDbConnection& conn, qint64 id);
QList<TODSData> NactiLoga(TDbConnection& conn, qint64 odesilatelId);
std::vector<qint64> OdesilateleSLogy(TDbConnection& conn);
// One-row shorthands of TZapisAdres.
qint64 VlozOdesilatele(TDbConnection& conn, const TAdresaPole& p);
void UlozOdesilatele(TDbConnection& conn, qint64 id, const TAdresaPole& p);

// Removes the row, then its file (only when the row went).
void SmazLogo(TDbConnection& conn, const QString& logoDir, qint64 logoId);
// Removes the sender and its logo rows in one transaction, then those files.
void SmazOdesilatele(TDbConnection& conn, const QString& logoDir, qint64 odesilatelId);

} // namespace kres::addr
