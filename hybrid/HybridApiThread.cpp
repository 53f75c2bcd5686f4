/*
 * Performs one order upload on the worker thread. Execute wraps Run, which checks the files,
 * removes old volumes, compresses, opens the order, sends each volume and closes the order. A
 * failure goes through GiveUp, which throws EThreadError; a stop throws TZastaveno, which Execute
 * catches without a message. Each step writes an error code and text into the worker's own copy of
 * the record and publishes it before setting the state. Post performs one multipart request and
 * sorts its outcome into three kinds, which the steps read together with m_chyba.
 */
#include "hybrid/HybridApiThread.h"

#include "hybrid/HybridApi.h"
#include "server/CommonHttp.h"

#include <QDir>
#include <QFileInfo>

using namespace kres::hybrid;

namespace {

// Thrown inside the run once the user asked it to end.
struct TZastaveno
{
};

// The volumes go on every way out of the run.
struct TUklidSvazku
{
    QString slozka;
    QString id;
    ~TUklidSvazku() { SmazSvazky(slozka, id); }
};

// During a body upload, transfer progress is emitted at most once per 100 ms.
constexpr int kIntervalPrubehuMs = 100;
// Answers are capped at 64 KiB.
constexpr qint64 kNejvetsiOdpoved = 64 * 1024;

} // namespace

THybridApiThread::THybridApiThread(THybridUloha uloha, QObject* parent)
    : TWorkerThread(parent), m_u(std::move(uloha))
{
}

void THybridApiThread::Execute()
{
    // This object is constructed first, so its destructor deletes the volumes after either catch
    // and after a normal return.
    const TUklidSvazku uklid{m_u.dataDir, m_u.zakazka.pZakazkaId};
    bool vzdal = false;
    try {
        Run();
    } catch (const EThreadError& e) {
        vzdal = true;
        Q_EMIT ExceptionRaised(QStringLiteral("EThreadError"), e.Zprava());
        // CheckFiles and Compress set dtsAborted before giving up; for them the record is
        // published again with an empty state text. Every other give-up keeps its text, is
        // published, and only then ends as dtsFailed.
        if (State() == dtsAborted) {
            m_u.zakazka.pTextStav = QString();
            Publish();
        } else {
            Publish();
            SetState(dtsFailed);
        }
    } catch (const TZastaveno&) {
    }
    // Handles a stop that ended the run, as opposed to a give-up or a finished upload. It records
    // code 0 with the cancel text and ends as dtsAborted.
    if (!vzdal && Stopping() && State() != dtsFinished) {
        m_u.zakazka.pCodeError = 0;
        m_u.zakazka.pTextStav = kZruseno;
        Publish();
        SetState(dtsAborted);
    }
}

void THybridApiThread::Run()
{
    if (Stopping())
        throw TZastaveno{};
    SetState(dtsPreparing);
    CheckFiles();
    // Leftovers of an earlier run must go first, because Compress packs only when the order has no
    // numbered volume in the folder.
    SmazSvazky(m_u.dataDir, m_u.zakazka.pZakazkaId);

    Report(kKomprese);
    SetState(dtsPreparing);
    SetLabel(kKomprese, kSProcenty, false);
    Compress();

    Report(kSpojeni);
    SetState(dtsPreparing);
    SetLabel(kSpojeni, QString(), false);
    // This is the last stop point before the server is contacted.
    if (!CheckPoint())
        throw TZastaveno{};
    const QString hash = OpenOrder();
    SendVolumes(hash);
    CloseOrder(hash);
}

void THybridApiThread::CheckFiles()
{
    QStringList chybi;
    // Every file of the record must exist as a regular file. Missing files are joined in native
    // form, for example "Chybí: C:\a.pdf, C:\b.pdf".
    for (const TFrontaSoubor& s : std::as_const(m_u.zakazka.Soubory))
        if (!QFileInfo(s.CelaCesta()).isFile())
            chybi << QDir::toNativeSeparators(s.CelaCesta());
    if (chybi.isEmpty())
        return;
    m_chyba = QStringLiteral("Chybí: ") + chybi.join(QStringLiteral(", "));
    const QString text = kChybiSoubory + u' ' + m_chyba;
    m_u.zakazka.pCodeError = -7;
    m_u.zakazka.pTextStav = text;
    Publish();
    SetState(dtsAborted);
    GiveUp(text);
}

void THybridApiThread::Compress()
{
    const QString id = m_u.zakazka.pZakazkaId;
    QStringList soubory;
    for (const TFrontaSoubor& s : std::as_const(m_u.zakazka.Soubory))
        soubory << s.CelaCesta();
    TArchiv7z archiv(m_u.archiv);
    bool ok = false;
    // PatriZakazce(id, id) reduces to the id check, so packing runs only with a valid id and no
    // old volumes. Otherwise ok stays false, and the reason falls back to the invalid-id text when
    // the archive has no error of its own.
    if (SvazkyZakazky(m_u.dataDir, id).isEmpty() && PatriZakazce(id, id)) {
        ok = archiv.Zabal(
            m_u.dataDir + id + QStringLiteral(".7z"), soubory,
            [this](qint64 hotovo, qint64 celkem) {
                // The counts are scaled so that the maximum fits in a byte. Note that the signal
                // takes the total first.
                ZmensiPrubeh(hotovo, celkem);
                Q_EMIT TransferProgress(celkem, hotovo);
            },
            [this] { return Stopping(); });
    }
    if (ok)
        return;
    // A cancelled pack or a pending stop ends the run as a stop, not as an error.
    if (archiv.Preruseno() || Stopping())
        throw TZastaveno{};
    const QString duvod =
        archiv.Chyba().isEmpty() ? QStringLiteral("Neplatný identifikátor zakázky.") : archiv.Chyba();
    const QString text = kKompreseSelhala + u' ' + duvod;
    m_u.zakazka.pCodeError = -1;
    m_u.zakazka.pTextStav = text;
    Publish();
    SetState(dtsAborted);
    // The reason goes with the message: the state text of an aborted run is emptied.
    GiveUp(text);
}

QString THybridApiThread::OpenOrder()
{
    m_chyba.clear();
    std::optional<THybridOdpoved> o;
    const TPost r = Post({{QStringLiteral("krok"), QStringLiteral("1")},
                          {QStringLiteral("typvystupu"), QStringLiteral("xml")},
                          {QStringLiteral("user"), m_u.user},
                          {QStringLiteral("passwd"), m_u.passwd},
                          {QStringLiteral("jobzak"), m_u.zakazka.pJob},
                          {QStringLiteral("poznamka"), m_u.zakazka.pPoznamka},
                          {QStringLiteral("standzak"), m_u.zakazka.pStandZak}},
                         {}, o);
    // A transport failure gets code -6. GiveUp throws, so the code below runs only when there was
    // an answer.
    if (r == TPost::Selhal) {
        m_u.zakazka.pCodeError = -6;
        m_u.zakazka.pTextStav = m_chyba;
        Publish();
        GiveUp(m_chyba);
    }
    QString hash;
    // A refusal leaves the server's text in m_chyba. An unreadable answer leaves the text that
    // Post set.
    if (r == TPost::Odpoved) {
        if (o->hodnota != 0)
            m_chyba = o->popis;
        else
            hash = o->hash;
    }
    // Any hash that is not exactly 40 characters long, including an empty one, ends the run with
    // code -5.
    if (hash.size() != kDelkaHash) {
        // An accepted answer without a usable hash has no text of its own.
        if (m_chyba.isEmpty())
            m_chyba = QStringLiteral("Server nevrátil platný identifikátor zakázky.");
        m_u.zakazka.pCodeError = -5;
        m_u.zakazka.pTextStav = m_chyba;
        Publish();
        GiveUp(m_chyba);
    }
    return hash;
}

void THybridApiThread::SendVolumes(const QString& hash)
{
    const QStringList svazky = SvazkyZakazky(m_u.dataDir, m_u.zakazka.pZakazkaId);
    // Without any volume there is nothing to send, so the run ends with code -1.
    if (svazky.isEmpty()) {
        m_u.zakazka.pCodeError = -1;
        m_u.zakazka.pTextStav = kKompreseSelhala;
        Publish();
        GiveUp(kKompreseSelhala);
    }
    for (int n = 1; n <= svazky.size(); ++n) {
        if (!CheckPoint())
            throw TZastaveno{};
        const QString& svazek = svazky.at(n - 1);
        SetLabel(kOdesilaniSouboru.arg(n), m_component, false);
        // Progress restarts at 0 of the volume's size before its first attempt.
        Q_EMIT TransferProgress(QFileInfo(svazek).size(), 0);
        SetState(dtsProcess);
        m_chyba.clear();
        bool prijat = false;
        // A volume gets up to three attempts, and each attempt's outcome is published. Code -2
        // means no answer or an unreadable one; a refusal keeps the server's own code; 0 means
        // accepted.
        for (int pokus = 1; pokus <= kPokusuSvazek && !prijat; ++pokus) {
            if (!CheckPoint())
                throw TZastaveno{};
            std::optional<THybridOdpoved> o;
            const TPost r = Post({{QStringLiteral("krok"), QStringLiteral("2")},
                                  {QStringLiteral("typvystupu"), QStringLiteral("xml")},
                                  {QStringLiteral("hash"), hash}},
                                 svazek, o);
            if (Stopping())
                throw TZastaveno{};
            if (r != TPost::Odpoved) {
                m_u.zakazka.pCodeError = -2;
                m_u.zakazka.pTextStav = m_chyba;
            } else if (o->hodnota != 0) {
                m_u.zakazka.pCodeError = o->hodnota;
                m_u.zakazka.pTextStav = o->popis;
            } else {
                m_u.zakazka.pKodObj = o->kodobjednavky;
                m_u.zakazka.pCodeError = 0;
                m_u.zakazka.pTextStav = o->popis;
                prijat = true;
            }
            Publish();
        }
        // The run gives up when all three attempts fail. It uses the transport or reading error if
        // there was one, otherwise the record's text.
        if (!prijat)
            GiveUp(m_chyba.isEmpty() ? m_u.zakazka.pTextStav.str() : m_chyba);
    }
}

void THybridApiThread::CloseOrder(const QString& hash)
{
    // Closing gets up to four attempts. A failed transport publishes its text only when there is
    // one, then tries again.
    for (int pokus = 1; pokus <= kPokusuUzavreni; ++pokus) {
        if (!CheckPoint())
            throw TZastaveno{};
        m_chyba.clear();
        Report(kUzavirani);
        SetState(dtsProcess);
        std::optional<THybridOdpoved> o;
        const TPost r = Post({{QStringLiteral("krok"), QStringLiteral("3")},
                              {QStringLiteral("typvystupu"), QStringLiteral("xml")},
                              {QStringLiteral("hash"), hash}},
                             {}, o);
        if (Stopping())
            throw TZastaveno{};
        if (r == TPost::Selhal) {
            if (!m_chyba.isEmpty()) {
                m_u.zakazka.pCodeError = -3;
                m_u.zakazka.pTextStav = m_chyba;
                Publish();
            }
            continue;
        }
        if (r == TPost::Odpoved && o->hodnota == 0) {
            m_u.zakazka.pKodObj = o->kodobjednavky;
            m_u.zakazka.pCodeError = 0;
            m_u.zakazka.pTextStav = o->popis;
            // Only a successful close stamps the send time and reaches dtsFinished. Returning here
            // is the only normal end of Run.
            m_u.zakazka.pOdeslano = QDateTime::currentDateTime();
            Publish();
            Report(kPreneseno);
            SetState(dtsFinished);
            return;
        }
        // A refusal keeps the server's reason, so the user learns why.
        m_u.zakazka.pCodeError = -4;
        // A refusal or an unreadable answer gets code -4.
        m_u.zakazka.pTextStav = r == TPost::Odpoved ? o->popis : m_chyba;
        Publish();
    }
    // Reached after four failed attempts.
    GiveUp(m_chyba.isEmpty() ? m_u.zakazka.pTextStav.str() : m_chyba);
}

THybridApiThread::TPost THybridApiThread::Post(const QList<QPair<QString, QString>>& pole,
                                               const QString& soubor, std::optional<THybridOdpoved>& odpoved)
{
    // Each request uses a fresh client, and any earlier answer is discarded first.
    odpoved.reset();
    TCommonHttp http;
    // Each answer is a few short elements.
    http.SetMaxAnswerSize(kNejvetsiOdpoved);
    // A stop reaches the transfer in hand at once.
    const TStopHook stop = AbortOnStop(http);
    if (m_u.dm)
        http.SetOptions(*m_u.dm);
    http.CreateMime();
    for (const auto& [jmeno, hodnota] : pole)
        http.SetMime(jmeno, hodnota);
    // Without a file the size is -1, which turns off the progress handling below.
    const qint64 velikost = soubor.isEmpty() ? -1 : QFileInfo(soubor).size();
    if (!soubor.isEmpty() && !http.SetFileMime(QStringLiteral("soubor"), soubor)) {
        m_chyba = http.LastErrorMsg();
        return TPost::Selhal;
    }
    qint64 odeslano = -1;
    bool celyOdeslan = false;
    m_lastProgress.start();
    http.SetOnProgress([&](TCommonHttp&, qint64 celkem, qint64 hotovo, bool& zrusit) {
        if (Stopping()) {
            zrusit = true;
            return;
        }
        if (velikost < 0)
            return;
        // While the body goes out the total covers the whole volume; after
        // that the client counts the answer, and the volume is all sent.
        if (celkem <= velikost) {
            // Example: a 5,000,000-byte volume is reported as a body total of 5,000,400 while it
            // is sent. The answer's later total of, say, 300 is at most the volume's size, so the
            // body is shown once as 5,000,400 of 5,000,400.
            if (odeslano > 0 && !celyOdeslan) {
                celyOdeslan = true;
                Q_EMIT TransferProgress(odeslano, odeslano);
            }
            return;
        }
        odeslano = celkem;
        if (m_lastProgress.elapsed() >= kIntervalPrubehuMs) {
            m_lastProgress.restart();
            Q_EMIT TransferProgress(celkem, hotovo);
        }
    });
    QByteArray data;
    if (!http.DownloadPage(m_u.url, data, hmPOST)) {
        // A status of 0 with a client message means a transport error, and that message is kept.
        // Any other failure gets the generic connection text.
        m_chyba =
            http.LastStatus() == 0 && !http.LastErrorMsg().isEmpty() ? http.LastErrorMsg() : kNelzePripojit;
        return TPost::Selhal;
    }
    // If the client reported nothing after the body, the progress is completed here.
    if (odeslano > 0 && !celyOdeslan)
        Q_EMIT TransferProgress(odeslano, odeslano);
    odpoved = CtiOdpoved(data);
    // An accepted volume or close must name the order.
    if (odpoved && odpoved->hodnota == 0 && !soubor.isEmpty() && !odpoved->maKod)
        odpoved.reset();
    if (!odpoved) {
        m_chyba = kNelzeNacist;
        // An unreadable answer is also reported as "EXmlError", yet the step still decides whether
        // to retry.
        Q_EMIT ExceptionRaised(QStringLiteral("EXmlError"), kNelzeNacist);
        return TPost::Necitelna;
    }
    return TPost::Odpoved;
}

void THybridApiThread::GiveUp(const QString& zprava)
{
    // GiveUp never returns, so callers need no code after it.
    throw EThreadError(zprava);
}

void THybridApiThread::Report(const QString& caption)
{
    // Uses the caption-only display mode and asks the owner to show the caption at once.
    SetLabel(caption, kJenPopisek, true);
}

void THybridApiThread::SetLabel(const QString& value, const QString& component, bool notify)
{
    m_label = value;
    m_component = component;
    Q_EMIT LabelChanged(value, component, notify);
}

void THybridApiThread::Publish()
{
    // Sends a snapshot of the record's result, so the owner never shares the worker's copy.
    Q_EMIT RecordChanged(m_u.zakazka.Vysledek());
}
