/*
 * Works on the current user's overview of sent letters. Nacti loads rows through a TPrehledFiltr
 * whose condition includes the user. Export writes the rows as CSV or JSON to standard output or a
 * file. Listky downloads posting receipts with the TPodListek worker under a local event loop.
 * Storno cancels one letter, found by its posting number, with TBrelkStorno. Failures map to
 * kDatabaze, kServer, kKontroly or kPouziti, and success maps to kHotovo.
 */
#include "cli/CliPrehled.h"

#include "cli/CliSession.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "letters/BrelkStorno.h"
#include "letters/PodListek.h"
#include "letters/PrehledData.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

using namespace kres::letters;

namespace kres::cli {

namespace {

// The grid's columns in its order, then whether the letter was cancelled.
const QStringList& Zahlavi()
{
    // The ten headings must stay in the same order as the cells built in Csv.
    static const QStringList z = {
        QStringLiteral("Datum podání"),   QStringLiteral("Datum odeslání"), QStringLiteral("Číslo košíku"),
        QStringLiteral("Kód objednávky"), QStringLiteral("Podací číslo"),   QStringLiteral("Cena"),
        QStringLiteral("Listů / stran"),  QStringLiteral("Typ výplatného"), QStringLiteral("Podací pošta"),
        QStringLiteral("Storno"),
    };
    return z;
}

QString CsvPole(const QString& v)
{
    // A value is quoted only when it contains ';', '"' or a line break, with any inner quotes
    // doubled, so a"b;c becomes "a""b;c".
    if (!v.contains(u';') && !v.contains(u'"') && !v.contains(u'\n') && !v.contains(u'\r'))
        return v;
    QString q = v;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QByteArray Csv(const QList<TPrehledData>& rows)
{
    // The output is separated by semicolons, ends each line with CRLF, is encoded as UTF-8, and
    // writes the last column as Ano or Ne.
    QString out = Zahlavi().join(u';') + QStringLiteral("\r\n");
    for (const TPrehledData& d : rows) {
        const QStringList pole = {
            d.pDatPodani, d.pDatOdeslani,
            d.pIdKosik,   d.pKodZasilky,
            d.pPodCislo,  d.pCena,
            d.pListu,     d.pVyplatne,
            d.pPosta,     d.Stornovana() ? QStringLiteral("Ano") : QStringLiteral("Ne")};
        QStringList cells;
        for (const QString& p : pole)
            cells << CsvPole(p);
        out += cells.join(u';') + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QJsonObject Json(const TPrehledData& d)
{
    // The CSV uses the grid's display strings, whereas this uses the numeric sheet and page counts
    // and the exact price.
    return {{QStringLiteral("postingDate"), d.pDatPodani},
            {QStringLiteral("sentAt"), d.pDatOdeslani},
            {QStringLiteral("basket"), d.pIdKosik},
            {QStringLiteral("orderCode"), d.pKodZasilky},
            {QStringLiteral("postingNumber"), d.pPodCislo},
            // Exact, with a decimal point whatever the locale.
            {QStringLiteral("price"), d.pCenaN.Zobraz(QLocale::c(), false)},
            {QStringLiteral("sheets"), d.pPlistu},
            {QStringLiteral("pages"), d.pPstran},
            {QStringLiteral("postage"), d.pVyplatne},
            {QStringLiteral("postOffice"), d.pPosta},
            {QStringLiteral("pdf"), d.pPdf},
            {QStringLiteral("state"), d.pCodeError},
            {QStringLiteral("cancelled"), d.Stornovana()}};
}

} // namespace

TCliPrehled::TCliPrehled(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out)
    : m_dm(dm), m_sql(sql), m_out(out)
{
}

bool TCliPrehled::Nacti(const TPrehledFiltr& f, QList<TPrehledData>& rows)
{
    QString chyba;
    // The filter's condition is built for the current user, so no command can see another user's
    // letters.
    if (NactiPrehled(m_sql.FDCon(), f.Podminka(m_dm.dataApl.User.str()), rows, chyba))
        return true;
    m_out.Chyba(QStringLiteral("Přehled zásilek se nepodařilo načíst: ") + chyba);
    return false;
}

int TCliPrehled::Export(std::optional<QDate> od, std::optional<QDate> doDne, const QString& format,
                        const QString& soubor)
{
    TPrehledFiltr f;
    f.datumOd = od;
    f.datumDo = doDne;
    QList<TPrehledData> rows;
    if (!Nacti(f, rows))
        return kDatabaze;
    QByteArray data;
    // Any format other than "csv" produces indented JSON.
    if (format == QLatin1String("csv")) {
        data = Csv(rows);
    } else {
        QJsonArray a;
        for (const TPrehledData& d : std::as_const(rows))
            a.append(Json(d));
        data = QJsonDocument(a).toJson(QJsonDocument::Indented);
    }
    // In JSON output mode the data goes inside the single output object. The JSON bytes are parsed
    // back into an array, and CSV is passed as one string.
    if ((soubor.isEmpty() || soubor == QLatin1String("-")) && m_out.Json()) {
        // One JSON object on standard output: the overview goes inside it.
        if (format == QLatin1String("csv"))
            m_out.Hodnota(QStringLiteral("csv"), QString::fromUtf8(data));
        else
            m_out.Hodnota(QStringLiteral("items"), QJsonDocument::fromJson(data).array());
        m_out.Hodnota(QStringLiteral("count"), int(rows.size()));
        return kHotovo;
    }
    if (soubor.isEmpty() || soubor == QLatin1String("-")) {
        std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
        std::fflush(stdout);
        return kHotovo;
    }
    // QSaveFile replaces the target only on commit, after a full write, so a failure leaves an
    // existing file as it was and gives kPouziti.
    QSaveFile out(soubor);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        m_out.Chyba(QStringLiteral("%1: %2").arg(soubor, out.errorString()));
        return kPouziti;
    }
    m_out.Radek(QStringLiteral("Počet zásilek: %1").arg(rows.size()));
    m_out.Hodnota(QStringLiteral("count"), int(rows.size()));
    m_out.Hodnota(QStringLiteral("file"), soubor);
    return kHotovo;
}

int TCliPrehled::Listky(const QString& slozka, const QStringList& cisla)
{
    if (!QFileInfo(slozka).isDir()) {
        m_out.Chyba(QStringLiteral("no such folder: ") + slozka);
        return kPouziti;
    }
    TPodListek listek(m_dm, slozka);
    for (const QString& c : cisla)
        listek.AddItem(c.trimmed());
    QStringList chyby;
    int zacato = 0;
    QEventLoop loop;
    // Progress counts reported items against the number of receipt numbers given.
    QObject::connect(&listek, &TWorkerOwner::ItemReported, &loop, [&](const QString&) {
        ++zacato;
        m_out.Prubeh(QStringLiteral("receipts"), zacato, cisla.size());
    });
    QObject::connect(&listek, &TWorkerOwner::ErrorReported, &loop, [&](const QString& text) {
        chyby << text;
        GetLog().Error(QStringLiteral("BRELK"), text);
        m_out.Chyba(text);
    });
    QObject::connect(&listek, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
    listek.Start();
    loop.exec();
    QJsonArray ulozene;
    bool server = listek.State() != dtsFinished;
    for (const QString& c : cisla) {
        // A number counts as saved only when no error text begins with it and the target path from
        // CilListku, which is also given the count of numbers, is an existing file.
        const QString cil = CilListku(slozka, c.trimmed(), int(cisla.size()));
        bool chybne = false;
        for (const QString& e : std::as_const(chyby))
            chybne = chybne || e.startsWith(c.trimmed());
        if (!chybne && !cil.isEmpty() && QFileInfo(cil).isFile()) {
            ulozene.append(
                QJsonObject{{QStringLiteral("postingNumber"), c.trimmed()}, {QStringLiteral("file"), cil}});
            m_out.Radek(cil);
        }
    }
    // An error that names no number is the transfer's: the run ended there.
    for (const QString& e : std::as_const(chyby)) {
        // For example, with numbers "A1" and "B2", the error "timeout" names neither, so the run
        // counts as a server failure.
        bool cisla_ = false;
        for (const QString& c : cisla)
            cisla_ = cisla_ || e.startsWith(c.trimmed());
        server = server || !cisla_;
    }
    m_out.Hodnota(QStringLiteral("saved"), ulozene);
    // The exit codes take precedence in this order: kServer, then kKontroly when any number
    // failed, then kHotovo.
    if (server)
        return kServer;
    return chyby.isEmpty() ? kHotovo : kKontroly;
}

int TCliPrehled::Storno(const QString& cislo)
{
    TPrehledFiltr f;
    // The filter matches the posting number, and only the first row's order code is cancelled. No
    // row at all gives kKontroly.
    f.podaciCislo = cislo;
    QList<TPrehledData> rows;
    if (!Nacti(f, rows))
        return kDatabaze;
    if (rows.isEmpty()) {
        m_out.Chyba(
            QStringLiteral("No sent letter of this user has the posting number %1.").arg(cislo.trimmed()));
        return kKontroly;
    }
    TBrelkStorno storno(m_dm, m_sql);
    storno.SetIdOrder(rows.first().pKodZasilky);
    TBrelkStornoRun beh(storno);
    // A run that fails returns kServer, with the worker's last message or a fixed text when that
    // message is empty.
    if (!beh.Proved()) {
        m_out.Chyba(storno.LastErrorMsg().isEmpty()
                        ? QStringLiteral("Nepodařilo se načíst odpověď ze serveru.")
                        : storno.LastErrorMsg());
        return kServer;
    }
    m_out.Hodnota(QStringLiteral("orderCode"), rows.first().pKodZasilky);
    m_out.Hodnota(QStringLiteral("state"), storno.State());
    // An answer that does not count as cancelled prints the state's caption as an error and gives
    // kKontroly. Success prints a fixed text for kStornovano and the caption for any other
    // accepted state.
    if (!storno.Zruseno()) {
        m_out.Chyba(storno.StateCaption());
        return kKontroly;
    }
    m_out.Radek(storno.State() == TBrelkStorno::kStornovano ? QStringLiteral("Zásilka byla stornována")
                                                            : storno.StateCaption());
    return kHotovo;
}

} // namespace kres::cli
