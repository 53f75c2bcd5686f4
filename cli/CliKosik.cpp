/*
 * Prices and sends the current user's basket by running the basket's own worker objects,
 * TPriceBasket and TBrelkSend. Each worker runs under a local QEventLoop that quits on
 * ThreadFinished, and its signals are turned into progress, lines and JSON values on TCliVystup.
 * Both commands end with Celkem, which reads the basket from the database again and prints the
 * count and the total. The exit code is kServer when a worker stopped early, kKontroly when items
 * were refused, and kHotovo otherwise.
 */
#include "cli/CliKosik.h"

#include "cli/CliSession.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "letters/BrelkSend.h"
#include "letters/KosikPolozky.h"
#include "letters/PriceBasket.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>

using namespace kres::letters;

namespace kres::cli {

TCliKosik::TCliKosik(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out) : m_dm(dm), m_sql(sql), m_out(out)
{
}

// Reads the basket anew rather than reusing a caller's list, so after pricing or sending it shows
// what is stored now. The pCena strings are summed by SoucetCen; the text line is formatted in the
// current locale.
void TCliKosik::Celkem()
{
    const QList<TKosikData> kosik = NactiKosik(m_sql.FDCon(), m_dm.dataApl.User.str());
    QStringList ceny;
    QJsonArray polozky;
    for (const TKosikData& d : kosik) {
        ceny << d.pCena;
        polozky.append(QJsonObject{{QStringLiteral("key"), d.pFileName},
                                   {QStringLiteral("price"), d.pCena},
                                   {QStringLiteral("errorCode"), d.pCodeError},
                                   {QStringLiteral("error"), d.pError}});
    }
    const TCena celkem = SoucetCen(ceny);
    m_out.Radek(QStringLiteral("Počet zásilek: %1").arg(kosik.size()));
    m_out.Radek(QStringLiteral("Celková cena: ") + CelkovaCenaText(celkem));
    m_out.Hodnota(QStringLiteral("basket"), polozky);
    m_out.Hodnota(QStringLiteral("count"), int(kosik.size()));
    // The exact amount, independent of the locale.
    m_out.Hodnota(QStringLiteral("total"), CelkovaCenaText(celkem, QLocale::c()));
}

int TCliKosik::Cena()
{
    // Pricing starts only when at least one item has error code 0. Otherwise only the note and the
    // totals are printed, and this still counts as success.
    bool nejaka = false;
    for (const TKosikData& d : NactiKosik(m_sql.FDCon(), m_dm.dataApl.User.str()))
        nejaka = nejaka || d.pCodeError == 0;
    if (!nejaka) {
        m_out.Poznamka(QStringLiteral("Košík je prázdný (nebo obsahuje jen chybné zásilky)."));
        Celkem();
        return kHotovo;
    }
    TPriceBasket cena(m_dm, m_sql);
    int pocet = 0;
    QEventLoop loop;
    // Each DataJSON payload is split at its first ';', so "A12;35,00" prints "A12: 35,00". A
    // payload without ';' still advances the progress count but prints nothing. The lambdas
    // capture locals by reference; this holds because loop.exec() blocks until the worker
    // finishes.
    QObject::connect(&cena, &TPriceBasket::DataJSON, &loop, [&](const QString& pair) {
        ++pocet;
        m_out.Prubeh(QStringLiteral("prices"), pocet, 0);
        const qsizetype i = pair.indexOf(u';');
        if (i >= 0)
            m_out.Radek(pair.left(i).trimmed() + QStringLiteral(": ") + pair.mid(i + 1));
    });
    // Every connection is made before Start, so no early signal is missed.
    QObject::connect(&cena, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
    cena.Start();
    loop.exec();
    // Any end state other than dtsFinished gives kServer, and no totals are printed.
    if (cena.State() != dtsFinished) {
        m_out.Chyba(QStringLiteral("Při zpracování cen došlo k chybě."));
        return kServer;
    }
    Celkem();
    return kHotovo;
}

// A normal send takes the items whose error code is 0. With overeni it takes only the items coded
// kKodNeznamyVysledek. Items of unknown outcome are counted in both modes, but they are only
// reported in a normal send, as a hint to use --verify.
int TCliKosik::Odesli(bool overeni)
{
    QStringList keys;
    int nezname = 0;
    for (const TKosikData& d : NactiKosik(m_sql.FDCon(), m_dm.dataApl.User.str())) {
        nezname += d.pCodeError == kKodNeznamyVysledek;
        if (d.pCodeError == (overeni ? kKodNeznamyVysledek : 0))
            keys << d.pFileName;
    }
    if (!overeni && nezname > 0)
        m_out.Poznamka(
            QStringLiteral("Zásilek s neznámým výsledkem odeslání: %1 (ověřte je volbou --verify).")
                .arg(nezname));
    if (keys.isEmpty()) {
        m_out.Poznamka(overeni ? QStringLiteral("V košíku není žádná zásilka s neznámým výsledkem odeslání.")
                               : QStringLiteral("Košík je prázdný (nebo obsahuje jen chybné zásilky)."));
        Celkem();
        return kHotovo;
    }
    // Only for this Typzak value is the payment note printed; sending still goes ahead.
    if (m_dm.dataApl.Typzak.str() == QLatin1String("3"))
        m_out.Poznamka(QStringLiteral("Pro odeslání zásilek dokončete platbu na webu (košík)."));
    TBrelkSend send(m_dm, m_sql);
    // The mode is set before the items are added and the worker is started.
    send.SetOvereni(overeni);
    for (const QString& k : std::as_const(keys))
        send.AddItem(k);
    int hotovo = 0;
    int odmitnuto = 0;
    QJsonArray odeslane;
    QJsonArray chybne;
    QEventLoop loop;
    QObject::connect(
        &send, &TBrelkSend::ItemDone, &loop, [&](const QString& key, bool ok, const QString& chyba) {
            ++hotovo;
            m_out.Prubeh(QStringLiteral("sent"), hotovo, keys.size());
            if (ok) {
                odeslane.append(key);
                return;
            }
            ++odmitnuto;
            // As the basket: every refused item goes to the log too.
            GetLog().Error(QStringLiteral("BRELK"),
                           QStringLiteral("Chyba u zásilky: %1. Err: %2").arg(key, chyba));
            m_out.Chyba(key + QStringLiteral(": ") + chyba);
            chybne.append(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("error"), chyba}});
        });
    QObject::connect(&send, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
    send.Start();
    loop.exec();
    // The summary, the JSON lists and the totals are printed even when the worker stopped early,
    // so a partial result stays visible.
    m_out.Radek(QStringLiteral("Odesláno: %1 z %2").arg(odeslane.size()).arg(keys.size()));
    m_out.Hodnota(QStringLiteral("sent"), odeslane);
    m_out.Hodnota(QStringLiteral("refused"), chybne);
    Celkem();
    if (send.State() != dtsFinished) {
        // Its own message is printed only when no item was refused, because refused items were
        // already printed one by one. The exit codes take precedence in this order: kServer, then
        // kKontroly, then kHotovo.
        if (odmitnuto == 0)
            m_out.Chyba(send.ErrorMessage().isEmpty()
                            ? QStringLiteral("Sending ended before every item was sent.")
                            : send.ErrorMessage());
        return kServer;
    }
    return odmitnuto ? kKontroly : kHotovo;
}

} // namespace kres::cli
