/*
 * Runs an address import on a worker thread and reports to the window only through signals.
 * Execute takes the steps in a fixed order: read and decode the file, check the structure of every
 * line, open the worker's own connection and, with the duplicate check on, load firm and person
 * maps, write the lines, sum up, and release everything. Writes go through TImportniDavka, which
 * opens a transaction at the first stored line and commits by line count or time; its counts reach
 * m_souhrn only after a commit. Duplicate questions go to a resolver run on the UI object's thread
 * with a blocking call, and a "for all" answer is kept in m_provsechny. TImportOwner builds a new
 * worker for each run and relays its signals.
 */
#include "addresses/ImportDB.h"

#include "addresses/AddressStore.h"
#include "core/Logging.h"

#include <QFile>

using namespace kres::addr;

namespace {

// Messages beyond this many are only counted: the window stays usable
// with a file full of bad lines.
constexpr int kMaxZprav = 500;

} // namespace

// ---------------------------------------------------------------- batch

TImportniDavka::TImportniDavka(TDbConnection& conn, int maxRadku, int maxMs)
    : m_conn(conn), m_maxRadku(maxRadku), m_maxMs(maxMs)
{
}

// Called before every write, so a call while a transaction is open returns early. The first line
// number and the timer start are kept from the opening call, and failure messages use them as the
// start of the lost range.
void TImportniDavka::Zacni(int radek)
{
    if (m_tr)
        return;
    m_tr.emplace(m_conn);
    m_prvniRadek = radek;
    m_od.start();
}

// Lines whose statement failed count too. With davka 10000 and davkaMs 300 the batch is due after
// 10000 lines, or on the first line handled 300 ms after Zacni.
bool TImportniDavka::Radek()
{
    ++m_radku;
    return m_radku >= m_maxRadku || m_od.elapsed() >= m_maxMs;
}

// Nothing to commit when no write has opened a transaction, for example when every line so far was
// skipped. The counts are added only after Commit returns, so a throwing commit leaves the summary
// as it was.
void TImportniDavka::Potvrd(TImportSouhrn& s)
{
    if (!m_tr)
        return;
    m_tr->Commit();
    s.vlozeno += m_vlozeno;
    s.aktualizovano += m_aktualizovano;
    Zahod();
}

// Resetting the optional destroys the transaction object. m_prvniRadek goes back to 0, which
// ZapisRadky reads only after checking Otevrena.
void TImportniDavka::Zahod()
{
    m_tr.reset();
    m_radku = m_vlozeno = m_aktualizovano = m_prvniRadek = 0;
}

// ---------------------------------------------------------------- worker

TImportDB::TImportDB(const TImportParametry& p, QObject* uiKontext, TResitelDuplicit resitel, QObject* parent)
    : TWorkerThread(parent), FParams(p), m_uiKontext(uiKontext), m_resitel(std::move(resitel))
{
}

TImportDB::~TImportDB() = default;

// Each step returns false after Selhani or an abort has set m_konec, which skips the rest. Dokonci
// runs after every path, so the connection is closed and Dokonceno is emitted once per run.
void TImportDB::Execute()
{
    SetState(dtsPreparing);
    if (NactiSoubor() && KontrolujStrukturu() && Pripoj()) {
        SetState(dtsProcess);
        if (ZapisRadky())
            Shrn();
    }
    Dokonci();
}

// The whole file is read into memory. An open error and a read error give the same message.
// m_souhrn.radku counts decoded entries after wrapped fields were joined, which can be fewer than
// the physical lines.
bool TImportDB::NactiSoubor()
{
    m_adresar = AdresarZTabulky(FParams.tabulka);
    QByteArray data;
    {
        QFile f(FParams.soubor);
        if (!f.open(QIODevice::ReadOnly))
            return Selhani(QStringLiteral("Nepodařilo se otevřít soubor"));
        data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return Selhani(QStringLiteral("Nepodařilo se otevřít soubor"));
    }
    m_text = DekodujImportniSoubor(data);
    if (!m_text.chyba.isEmpty())
        return Selhani(m_text.chyba);
    if (m_text.radky.isEmpty())
        return Selhani(QStringLiteral("Soubor je prázdný"));
    m_souhrn.radku = int(m_text.radky.size());
    Q_EMIT SetStav(siPocetZaznamu, QString::number(m_souhrn.radku));
    Q_EMIT ProgressMax(m_souhrn.radku);
    return true;
}

// A structural error anywhere writes nothing at all, so every line is checked first.
bool TImportDB::KontrolujStrukturu()
{
    for (const TImportniRadek& r : std::as_const(m_text.radky)) {
        // The stop request is polled only on lines whose number is a multiple of 1024. An abort
        // here sets preruseno and dtsAborted instead of calling Selhani, so selhalo stays false.
        if ((r.cislo & 1023) == 0 && !CheckPoint()) {
            m_souhrn.preruseno = true;
            ZpravaRadku(r.cislo, QStringLiteral("Import přerušen při kontrole souboru, nic nebylo zapsáno."));
            m_konec = dtsAborted;
            return false;
        }
        // The first line with too few fields ends the run with that line's message, before any
        // write.
        const QString chyba = ChybaStruktury(r);
        if (!chyba.isEmpty())
            return Selhani(chyba);
    }
    return true;
}

// The duplicate search works on the firms and persons of the book as it was
// when the import began, held in memory: no index on the table is needed.
bool TImportDB::Pripoj()
{
    try {
        // The connection is opened even with the duplicate check off, because ZapisRadky needs it.
        m_conn.Open(FParams.db);
        if (FParams.duplicita) {
            const TKniha& k = Kniha(m_adresar);
            TDbStatement st(m_conn, QStringLiteral("SELECT %1, firma, osoba FROM %2 ORDER BY %1")
                                        .arg(QString::fromLatin1(k.id), QString::fromLatin1(k.tabulka)));
            // Rows come by id, so each name keeps the lowest id holding it.
            while (st.Step()) {
                const qint64 id = st.Int(0);
                // Rows with a NULL name add no key.
                if (!st.IsNull(1) && !m_firmy.contains(st.Text(1)))
                    m_firmy.insert(st.Text(1), id);
                if (!st.IsNull(2) && !m_osoby.contains(st.Text(2)))
                    m_osoby.insert(st.Text(2), id);
            }
        }
    } catch (const TDbError& e) {
        return Selhani(QStringLiteral("Nepodařilo se připojit k databázi: ") + e.Message());
    }
    return true;
}

bool TImportDB::ZapisRadky()
{
    // Made before the try so the catch below can still ask it for the first line of the open
    // transaction.
    m_davka = std::make_unique<TImportniDavka>(m_conn, FParams.davka, FParams.davkaMs);
    try {
        m_zapis = std::make_unique<TZapisAdres>(m_conn, m_adresar);
        m_hlaseni.start();
        for (const TImportniRadek& radek : std::as_const(m_text.radky)) {
            // A stop leaves the loop without failing: the Potvrd below still commits the lines
            // already handled, which Shrn then reports as kept.
            if (!CheckPoint()) {
                m_souhrn.preruseno = true;
                break;
            }
            if (!ImportujRadek(radek))
                return false;
        }
        if (!Potvrd())
            return false;
        Nahlas(m_souhrn.posledniRadek);
        return true;
    } catch (const TDbError& e) {
        // The open transaction went with the exception.
        const int prvni = m_davka->Otevrena() ? m_davka->PrvniRadek() : 0;
        m_davka->Zahod();
        QString text = QStringLiteral("Chyba při importu: ") + e.Message();
        if (prvni)
            text += QStringLiteral(" Řádky od %1 nebyly zapsány.").arg(prvni);
        return Selhani(text);
    }
}

bool TImportDB::ImportujRadek(const TImportniRadek& radek)
{
    // Every path that goes on updates posledniRadek, which the failure ranges, progress and the
    // stop message use. Lines with errors are counted and reported but do not end the run; only a
    // failed commit or write lock does.
    const int cislo = radek.cislo;
    const TKontrolaRadku k = KontrolaRadku(radek, m_adresar);
    if (k.druh == TKontrolaRadku::Prazdny) {
        m_souhrn.posledniRadek = cislo;
        return true;
    }
    if (k.druh == TKontrolaRadku::Chyba || k.druh == TKontrolaRadku::Struktura) {
        ++m_souhrn.chyb;
        ZpravaRadku(cislo, k.zprava);
        Q_EMIT SetStav(siPocetChyb, QString::number(m_souhrn.chyb));
        m_souhrn.posledniRadek = cislo;
        return true;
    }
    for (const QString& v : k.varovani)
        ZpravaRadku(cislo, v);
    const std::optional<TRozhodnuti> r = Duplicita(cislo, k.pole);
    if (!r)
        return false;
    if (r->akce == TAkce::Preskocit) {
        m_souhrn.posledniRadek = cislo;
        return true;
    }
    return Zapis(cislo, k.pole, *r);
}

std::optional<TImportDB::TRozhodnuti> TImportDB::Duplicita(int cislo, const TAdresaPole& pole)
{
    // Without the check every line is inserted. Lines inserted by this run are not added to the
    // maps, so a firm repeated within the file is not matched against itself.
    if (!FParams.duplicita)
        return TRozhodnuti{};
    const TKlicDuplicity klic = KlicDuplicity(pole.firma, pole.osoba);
    // A value of 0 means the name was not in the book when the import began.
    const qint64 id = (klic.podleFirmy ? m_firmy : m_osoby).value(klic.hodnota, 0);
    if (!id)
        return TRozhodnuti{};
    // Once answered for all, the record itself is not needed, only that it is still there.
    std::optional<TAdresaPole> aktualni;
    if (!m_provsechny)
        aktualni = NactiZaznam(m_conn, m_adresar, id);
    else if (Existuje(m_conn, m_adresar, id))
        aktualni = TAdresaPole{};
    // The record was deleted since the maps were loaded, so the line is inserted as new.
    if (!aktualni)
        return TRozhodnuti{};

    ++m_souhrn.duplicit;
    Q_EMIT SetStav(siPocetDuplicit, QString::number(m_souhrn.duplicit));
    // With a "for all" answer stored, that answer applies without asking; the Ne default is
    // overwritten otherwise.
    TOdpovedDuplicity odpoved = m_provsechny.value_or(TOdpovedDuplicity::Ne);
    if (!m_provsechny) {
        // Nobody else should wait on our write lock while the user thinks.
        if (!Potvrd())
            return std::nullopt;
        TDotazDuplicity d;
        d.radek = cislo;
        d.adresar = m_adresar;
        d.importovany = pole;
        d.aktualni = *aktualni;
        Nahlas(m_souhrn.posledniRadek);
        // zeptejSe answers Ne when there is no resolver or a stop was requested, so the line is
        // skipped.
        odpoved = zeptejSe(d);
        if (odpoved == TOdpovedDuplicity::AnoVsem)
            m_provsechny = TOdpovedDuplicity::Ano;
        else if (odpoved == TOdpovedDuplicity::NeVsem)
            m_provsechny = TOdpovedDuplicity::Ne;
    }
    const bool prepsat = odpoved == TOdpovedDuplicity::Ano || odpoved == TOdpovedDuplicity::AnoVsem;
    return TRozhodnuti{prepsat ? TAkce::Prepsat : TAkce::Preskocit, id};
}

bool TImportDB::Zapis(int cislo, const TAdresaPole& pole, const TRozhodnuti& r)
{
    // Called outside the try: a failure to open the transaction reaches the catch in ZapisRadky.
    m_davka->Zacni(cislo);
    try {
        if (r.akce == TAkce::Prepsat) {
            TAdresaPole p = pole;
            // Only the overwrite of a sender record cuts psč, to kSirkaPscOdesilateleUprava
            // characters, and says so for the line.
            const bool zkracuje =
                m_adresar == TAdresar::Odesilatele && p.psc.size() > kSirkaPscOdesilateleUprava;
            if (zkracuje)
                p.psc.truncate(kSirkaPscOdesilateleUprava);
            m_zapis->Uloz(r.id, p);
            m_davka->PridejAktualizovany();
            if (zkracuje)
                ZpravaRadku(cislo,
                            QStringLiteral("Řádek %1: psč odesílatele se při přepsání zkracuje na %2 znaků.")
                                .arg(cislo)
                                .arg(kSirkaPscOdesilateleUprava));
        } else {
            m_zapis->Vloz(pole);
            m_davka->PridejVlozeny();
        }
    } catch (const TDbError& e) {
        m_souhrn.posledniRadek = cislo;
        // No open transaction after the error means the engine undid the whole batch, so every
        // line since PrvniRadek is lost and the run ends.
        if (!m_conn.InTransaction())
            return Ztracena(cislo, e.Message());
        // The engine undid this statement alone; the others go on.
        ++m_souhrn.chyb;
        ZpravaRadku(cislo,
                    QStringLiteral("Řádek %1: Chyba při importu. Překontrolujte si strukturu souboru. (%2)")
                        .arg(cislo)
                        .arg(e.Message()));
        Q_EMIT SetStav(siPocetChyb, QString::number(m_souhrn.chyb));
    }
    m_souhrn.posledniRadek = cislo;
    // The line counts toward the batch even when its statement failed above.
    if (m_davka->Radek() && !Potvrd())
        return false;
    // Progress is reported at most every 100 ms, since Nahlas restarts the timer.
    if (m_hlaseni.elapsed() >= 100)
        Nahlas(cislo);
    return true;
}

bool TImportDB::Potvrd()
{
    try {
        m_davka->Potvrd(m_souhrn);
        return true;
    } catch (const TDbError& e) {
        return Ztracena(m_souhrn.posledniRadek, e.Message());
    }
}

// Lines of a batch the engine threw away are reported, never counted as stored.
bool TImportDB::Ztracena(int radek, const QString& chyba)
{
    const int prvni = m_davka->PrvniRadek();
    m_davka->Zahod();
    return Selhani(
        QStringLiteral(
            "Chyba při importu. Překontrolujte si strukturu souboru. Řádky %1–%2 nebyly zapsány: %3")
            .arg(prvni)
            .arg(radek)
            .arg(chyba));
}

// Returns false so that a step can end with return Selhani(...). dtsFailed set here wins over the
// later Shrn, which a failed step never reaches.
bool TImportDB::Selhani(const QString& text)
{
    Q_EMIT SetStav(siChyba, text);
    GetLog().Warning(kres::logtags::BRELK, QStringLiteral("Import adres: ") + text);
    m_souhrn.selhalo = true;
    m_konec = dtsFailed;
    return false;
}

void TImportDB::ZpravaRadku(int radek, const QString& text)
{
    // Every message is counted, only the first 500 are emitted; with 620 messages Dokonci adds one
    // line saying 120 more are not shown.
    if (++m_zprav <= kMaxZprav)
        Q_EMIT Zprava(radek, text);
}

void TImportDB::Nahlas(int radek)
{
    // m_souhrn holds only committed counts, so the lines of the open batch are added for the
    // display.
    const int vDavce = m_davka ? m_davka->Vlozeno() + m_davka->Aktualizovano() : 0;
    Q_EMIT Progress(radek);
    Q_EMIT SetStav(siNaimportovano, QString::number(m_souhrn.Naimportovano() + vDavce));
    m_hlaseni.restart();
}

// Reached only when ZapisRadky succeeded; a stop gives dtsAborted, otherwise dtsFinished.
void TImportDB::Shrn()
{
    const TImportSouhrn& s = m_souhrn;
    if (s.preruseno)
        ZpravaRadku(s.posledniRadek,
                    QStringLiteral("Import přerušen po řádku %1; zapsané řádky v adresáři zůstávají.")
                        .arg(s.posledniRadek));
    Q_EMIT SetStav(siNaimportovano, QString::number(s.Naimportovano()));
    Q_EMIT SetStav(siPocetChyb, QString::number(s.chyb));
    Q_EMIT SetStav(siPocetDuplicit, QString::number(s.duplicit));
    GetLog().Info(kres::logtags::BRELK, QStringLiteral("Import adres %1: %2 řádků, vloženo %3, přepsáno %4, "
                                                       "duplicit %5, chyb %6%7")
                                            .arg(FParams.tabulka)
                                            .arg(s.radku)
                                            .arg(s.vlozeno)
                                            .arg(s.aktualizovano)
                                            .arg(s.duplicit)
                                            .arg(s.chyb)
                                            .arg(s.preruseno ? QStringLiteral(", přerušen") : QString()));
    m_konec = s.preruseno ? dtsAborted : dtsFinished;
}

void TImportDB::Dokonci()
{
    // Nothing of the run outlives it on this thread.
    m_davka.reset();
    // The transaction and the writer are released before the connection they use is closed. m_text
    // is cleared to free the decoded file.
    m_zapis.reset();
    m_conn.Close();
    m_text = {};
    if (m_zprav > kMaxZprav)
        Q_EMIT Zprava(0, QStringLiteral("Dalších %1 zpráv se nezobrazuje.").arg(m_zprav - kMaxZprav));
    Q_EMIT Dokonceno(m_souhrn);
    SetState(m_konec);
}

TOdpovedDuplicity TImportDB::zeptejSe(const TDotazDuplicity& d)
{
    TOdpovedDuplicity odpoved = TOdpovedDuplicity::Ne;
    // Without a resolver or a window object nobody can answer, and the line is skipped.
    if (!m_resitel || !m_uiKontext)
        return odpoved;
    // The lambda writes odpoved by reference; the worker reads it only after CallBlocking returns.
    CallBlocking(m_uiKontext, [&]() {
        // A stop requested meanwhile must not wait for a dialog.
        if (!IsStopRequested())
            odpoved = m_resitel(d);
    });
    return odpoved;
}

// ---------------------------------------------------------------- owner

TImportOwner::TImportOwner(QObject* parent) : TWorkerOwner(parent)
{
    // Registration lets TImportSouhrn travel in signals queued from the worker thread.
    qRegisterMetaType<TImportSouhrn>();
}

TWorkerThread* TImportOwner::CreateWorker()
{
    // The summary of the previous run is cleared. The worker gets copies of the parameters and the
    // resolver, and this object as the thread its questions run on.
    m_souhrn = {};
    auto* w = new TImportDB(m_params, this, m_resitel);
    connect(w, &TImportDB::SetStav, this, &TImportOwner::SetStav);
    connect(w, &TImportDB::Zprava, this, &TImportOwner::Zprava);
    connect(w, &TImportDB::Dokonceno, this, [this](const TImportSouhrn& s) {
        // Stored before re-emitting, so slots on Dokonceno already see it through Souhrn().
        m_souhrn = s;
        Q_EMIT Dokonceno(s);
    });
    return w;
}
