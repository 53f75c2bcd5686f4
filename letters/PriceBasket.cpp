/*
 * Asks a pricing server for the price of each sendable item of a user and writes the prices back
 * to velmora. CenaJson builds the request body by hand from a join of items and their files.
 * TPriceBasketThread::Execute takes a per-thread connection; Posli sends the JSON as form field
 * "data" into fDataJSON, then Zpracuj parses the answer with CtiCeny and updates each priced row,
 * emitting one signal per stored price. TPriceBasket builds a fresh worker for each run and
 * forwards its signal.
 */
#include "letters/PriceBasket.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kres::letters {
namespace {

// JSON string literal; QJsonDocument would sort the members, and the request's
// order is fixed.
void Retezec(QByteArray& out, const QString& s)
{
    // Serialises s as the only element of a compact JSON array and strips the brackets, leaving
    // the escaped literal: for a"b, ["a\"b"] becomes "a\"b".
    out += QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// The name is appended raw, so it must need no escaping; only the value goes through Retezec.
void Clen(QByteArray& out, const char* nazev, const QString& hodnota, bool prvni = false)
{
    if (!prvni)
        out += ',';
    out += '"';
    out += nazev;
    out += "\":";
    Retezec(out, hodnota);
}

} // namespace

QByteArray CenaJson(TDbConnection& conn, const QString& uzivatel)
{
    // Ordered, so the rows of one item come together and its files in order.
    TDbStatement st(
        conn,
        QStringLiteral("SELECT velmora.xmlsoubor,velmora.pstran,velmora.plistu,velmora.poukazka,"
                       "velmora.obalkac4,velmora.typvyplatneho,velmora.sluzba_apost,velmora.druh_zasilky,"
                       "velmora.adresat_iso,brelk_soubory.pocet_stran,brelk_soubory.typtisku,"
                       "brelk_soubory.poradi FROM velmora INNER JOIN brelk_soubory ON velmora.xmlsoubor = "
                       "brelk_soubory.xmlsoubor WHERE zpracovani = 40 AND kodchyby = 0 AND "
                       "velmora.uzivatel = :u ORDER BY velmora.zmeneno, velmora.xmlsoubor, "
                       "brelk_soubory.poradi, brelk_soubory.rowid"));
    st.Bind(QStringLiteral(":u"), uzivatel);
    // The result looks like {"key":[{item fields,"pdf":[{"stran":…,"typtisku":…},…]}],…}; with no
    // matching rows it is just {}.
    QByteArray out = "{";
    QString klic;
    QByteArray pdf;
    bool prvniPolozka = true;
    // Adds the collected pdf array and closes the item's object and the one-element array around
    // it; before the first row it does nothing.
    auto uzavri = [&] {
        if (klic.isNull())
            return;
        out += ",\"pdf\":[" + pdf + "]}]";
    };
    while (st.Step()) {
        const QString k = st.Text(0).trimmed();
        // Item fields come from the group's first row only, so the item's typtisku is that of its
        // first file by poradi; every row, this one included, adds one pdf entry.
        if (klic.isNull() || k != klic) {
            uzavri();
            klic = k;
            pdf.clear();
            if (!prvniPolozka)
                out += ',';
            prvniPolozka = false;
            Retezec(out, k);
            out += ":[{";
            Clen(out, "poukazka", st.Text(3), true);
            Clen(out, "obalkac4", st.Text(4));
            Clen(out, "typtisku", st.Text(10));
            Clen(out, "typvyplatneho", st.Text(5));
            Clen(out, "sluzby", st.Text(6).trimmed());
            Clen(out, "druh_zasilky", st.Text(7));
            Clen(out, "adriso", st.Text(8));
        }
        if (!pdf.isEmpty())
            pdf += ',';
        pdf += '{';
        Clen(pdf, "stran", st.Text(9), true);
        Clen(pdf, "typtisku", st.Text(10));
        pdf += '}';
    }
    uzavri();
    out += '}';
    return out;
}

} // namespace kres::letters

using namespace kres::letters;

TPriceBasketThread::TPriceBasketThread(TDatModule& dm, TSqlDataModule& sql, TPriceBasketZadani zadani,
                                       QObject* parent)
    : TWorkerThread(parent), m_dm(dm), m_sql(sql), m_zadani(std::move(zadani))
{
}

void TPriceBasketThread::Execute()
{
    if (IsStopRequested()) {
        SetState(dtsAborted);
        return;
    }
    SetState(dtsProcess);
    // Releases the thread's connection on every way out, including an exception from Posli or
    // Zpracuj.
    struct TSpojeni
    {
        TSqlDataModule& sql;
        ~TSpojeni() { sql.ReleaseThreadConnection(); }
    } spojeni{m_sql};
    TDbConnection& conn = m_sql.GetThreadConnection();
    // Zpracuj runs only after a successful request; a false from either counts as aborted when a
    // stop was requested meanwhile.
    if (Posli(conn) && Zpracuj(conn))
        SetState(dtsFinished);
    else
        SetState(IsStopRequested() ? dtsAborted : dtsFailed);
}

bool TPriceBasketThread::Posli(TDbConnection& conn)
{
    TCommonHttp http;
    const TStopHook hook = AbortOnStop(http);
    http.SetOptions(m_dm);
    http.CreateMime();
    http.SetMime(QStringLiteral("type"), QStringLiteral("3"));
    http.SetMime(QStringLiteral("kodzak"), m_zadani.kodzak);
    http.SetMime(QStringLiteral("data"), QString::fromUtf8(CenaJson(conn, m_zadani.uzivatel)));
    if (!http.DownloadPage(m_zadani.url, fDataJSON)) {
        const QString e = http.LastErrorMsg();
        GetLog().Error(QStringLiteral("BRELK"), QStringLiteral("Ceny: ") + e);
        ReportError(e);
        return false;
    }
    return true;
}

bool TPriceBasketThread::Zpracuj(TDbConnection& conn)
{
    QList<QPair<QString, QString>> ceny;
    QString chyba;
    if (!CtiCeny(fDataJSON, ceny, chyba)) {
        GetLog().Error(QStringLiteral("BRELK"), QStringLiteral("Ceny: ") + chyba);
        ReportError(chyba);
        return false;
    }
    // Only the rows this request priced: a sent, confirmed, erroneous or another user's item keeps
    // its price whatever the answer names.
    TDbStatement st(conn, QStringLiteral("UPDATE velmora SET cena_celkem = :cena WHERE xmlsoubor = :xml AND "
                                         "uzivatel = :u AND zpracovani = 40 AND kodchyby = 0"));
    // An unparsable or negative price, or a stop, ends the run midway; rows updated by earlier
    // iterations are not undone here. Zero is accepted.
    for (const auto& [klic, text] : ceny) {
        if (IsStopRequested())
            return false;
        const std::optional<TCena> cena = TCena::ZTextu(text);
        if (!cena || cena->Desetitisiciny() < 0) {
            chyba = QStringLiteral("Neplatná cena „%1“ u zásilky %2.").arg(text, klic);
            GetLog().Error(QStringLiteral("BRELK"), chyba);
            ReportError(chyba);
            return false;
        }
        st.Reset();
        // The exact decimal literal: the column's numeric affinity keeps it.
        st.Bind(QStringLiteral(":cena"), cena->Text4());
        // Only the first 100 characters of the answer's key are matched.
        st.Bind(QStringLiteral(":xml"), klic.left(100));
        st.Bind(QStringLiteral(":u"), m_zadani.uzivatel);
        st.Execute();
        // No changed row means the key is unknown, another user's, no longer in state 40 or marked
        // with an error; it is skipped without a signal.
        if (conn.Changes() == 0) {
            GetLog().Warning(QStringLiteral("BRELK"),
                             QStringLiteral("Ceny: zásilka %1 není v košíku, cena se nezapisuje.").arg(klic));
            continue;
        }
        // The signal carries the server's text, not the four-decimal Text4() that was stored.
        Q_EMIT DataJSON(klic + u';' + text);
    }
    return true;
}

TPriceBasket::TPriceBasket(TDatModule& dm, TSqlDataModule& sql, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), m_sql(sql)
{
}

TPriceBasket::~TPriceBasket()
{
    // The worker holds references to the same data and SQL modules, so it is stopped before this
    // object goes.
    StopAndWait();
}

TPriceBasketZadani TPriceBasket::Zadani(const TDatModule& dm)
{
    return {dm.dataNastaveni.Url_web + dm.dataNastaveni.Url_cena, dm.dataApl.Kodzak.str(),
            dm.dataApl.User.str()};
}

TWorkerThread* TPriceBasket::CreateWorker()
{
    // A new worker per run with a fresh Zadani snapshot, so changed settings apply from the next
    // run.
    auto* t = new TPriceBasketThread(m_dm, m_sql, Zadani(m_dm));
    connect(t, &TPriceBasketThread::DataJSON, this, &TPriceBasket::DataJSON);
    return t;
}
