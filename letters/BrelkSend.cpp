/*
 * Uploads queued letter documents to a web API on a worker thread and records each outcome in the
 * velmora table. TBrelkSend builds the run settings from TDatModule, starts a TBrelkSendThread
 * over its key list, and relays each PolozkaHotova as ItemDone. For each key the thread skips rows
 * already at zpracovani 50 and claims the row with the unknown-result code through Oznac. It then
 * posts the file with the credentials and lets Zapis store either the accepted data or the
 * rejection, and the local file is removed only after that. Each run starts by deleting files
 * whose rows are already at 50.
 */
#include "letters/BrelkSend.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "platform/FileUtils.h"
#include "server/CommonHttp.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace kres::letters {
QString IdKosiku(const QDateTime& now, int nahodne)
{
    // The random part is appended without padding, so suffixes such as 7 and 70 differ in length
    // and the id's length varies.
    return now.toString(QStringLiteral("yyMMddHHmmss")) + QString::number(nahodne);
}

// Deletes every file in dataDir whose name matches a row at zpracovani 50 and returns how many
// were deleted; files with no row or another value stay. One statement is reset and rebound for
// each file.
int UklidOdeslanych(TDbConnection& conn, const QString& dataDir)
{
    int smazano = 0;
    const QStringList soubory = QDir(dataDir).entryList(QDir::Files | QDir::Hidden);
    if (soubory.isEmpty())
        return 0;
    TDbStatement st(conn, QStringLiteral("SELECT zpracovani FROM velmora WHERE xmlsoubor = :xml"));
    for (const QString& nazev : soubory) {
        st.Reset();
        st.Bind(QStringLiteral(":xml"), nazev);
        if (st.Step() && st.Int(0) == 50) {
            const QString cesta = kres::platform::FileInFolder(dataDir, nazev);
            // An empty path from FileInFolder or a failed removal is not counted.
            if (!cesta.isEmpty() && QFile::remove(cesta))
                ++smazano;
        }
    }
    return smazano;
}

} // namespace kres::letters

using namespace kres::letters;

// fIDKosik is fixed at construction, so every item accepted in one run shares one basket id.
TBrelkSendThread::TBrelkSendThread(TDatModule& dm, TSqlDataModule& sql, TBrelkSendZadani zadani,
                                   QStringList data, QObject* parent)
    : TWorkerThread(parent), m_dm(dm), m_sql(sql), m_zadani(std::move(zadani)), m_data(std::move(data)),
      fIDKosik(IdKosiku(QDateTime::currentDateTime(), int(QRandomGenerator::system()->bounded(99))))
{
}

void TBrelkSendThread::Execute()
{
    // A stop requested before the run starts ends it as aborted without touching the database.
    if (IsStopRequested()) {
        SetState(dtsAborted);
        return;
    }
    SetState(dtsPreparing);
    // The guard releases the thread's database connection on every way out of Execute, including
    // exceptions.
    struct TSpojeni
    {
        TSqlDataModule& sql;
        ~TSpojeni() { sql.ReleaseThreadConnection(); }
    } spojeni{m_sql};
    TDbConnection& conn = m_sql.GetThreadConnection();
    if (const int n = UklidOdeslanych(conn, m_zadani.dataDir))
        GetLog().Info(QStringLiteral("BRELK"),
                      QStringLiteral("Odstraněno %1 dokumentů již odeslaných zásilek.").arg(n));

    // One request object for the run, so its connection is reused.
    TCommonHttp http;
    http.SetOptions(m_dm);
    const TStopHook hook = AbortOnStop(http);
    int hotovo = 0;
    for (const QString& key : std::as_const(m_data)) {
        // CheckPoint is checked before each item; when it fails, the loop ends and the final state
        // is set after it.
        if (!CheckPoint())
            break;
        fItem = key;
        fErrorItem.clear();
        ReportItem(key);
        const QString cesta = kres::platform::FileInFolder(m_zadani.dataDir, key);

        // Already sent (a run that ended between the row and the file, or another list).
        TDbStatement stav(conn, QStringLiteral("SELECT zpracovani FROM velmora WHERE xmlsoubor = :xml"));
        stav.Bind(QStringLiteral(":xml"), key);
        // A row already at 50 counts as done, and only its leftover file is removed.
        if (stav.Step() && stav.Int(0) == 50) {
            if (!cesta.isEmpty())
                QFile::remove(cesta);
            SetState(dtsItemFinished);
            Q_EMIT PolozkaHotova(key, true, QString());
            Q_EMIT Progress(++hotovo);
            continue;
        }

        // This is the code a row should carry before Oznac: the unknown-result code in
        // verification runs, otherwise 0. A failed upload that cannot have reached the server
        // restores it.
        const int pred = m_zadani.overeni ? kKodNeznamyVysledek : 0;
        // A missing file fails the item; outside verification the row gets code 10 together with
        // the message.
        if (cesta.isEmpty() || !QFileInfo(cesta).isFile()) {
            fErrorItem = kSouborNeexistuje;
            SetState(dtsItemFailed);
            // An item of unknown outcome keeps that mark: the server may hold it.
            if (!m_zadani.overeni)
                NastavChybu(conn, key, 10, fErrorItem);
            Q_EMIT PolozkaHotova(key, false, fErrorItem);
            Q_EMIT Progress(++hotovo);
            continue;
        }
        // Oznac must claim the row before any upload; if it cannot, the item fails with the reason
        // Oznac left in fErrorItem.
        if (!Oznac(conn, key)) {
            SetState(dtsItemFailed);
            Q_EMIT PolozkaHotova(key, false, fErrorItem);
            Q_EMIT Progress(++hotovo);
            continue;
        }

        // Upload.
        SetState(dtsProcess);
        http.ClearMime(true);
        http.SetMime(QStringLiteral("user"), m_zadani.user);
        http.SetMime(QStringLiteral("password"), m_zadani.password);
        http.SetMime(QStringLiteral("aplikace"), QStringLiteral("13"));
        // Verification runs always send the flag, so a letter the server already holds can come
        // back as the duplicity rejection that Zapis records as success.
        if (m_zadani.duplicita || m_zadani.overeni)
            http.SetMime(QStringLiteral("duplicita"), QStringLiteral("1"));
        http.SetFileMime(QStringLiteral("soubor"), cesta);
        fDataItem.clear();
        const bool poslano = http.DownloadPage(m_zadani.url, fDataItem);
        http.ClearMime(false);
        if (!poslano) {
            fErrorItem = http.LastErrorMsg();
            SetState(dtsItemFailed);
            GetLog().Error(QStringLiteral("BRELK"), key + QStringLiteral(": ") + fErrorItem);
            // If the request may have reached the server, the row keeps the unknown-result code
            // along with the error. Otherwise it returns to the code it had before Oznac, with no
            // text when that code is 0.
            if (http.MohloDojit())
                NastavChybu(conn, key, kKodNeznamyVysledek,
                            kNeznamyVysledek + QStringLiteral(" ") + fErrorItem);
            else
                NastavChybu(conn, key, pred, pred ? kNeznamyVysledek : QString());
            Q_EMIT PolozkaHotova(key, false, fErrorItem);
            Q_EMIT Progress(++hotovo);
            continue;
        }

        // Only a Zapis that returns true deletes the file, so a rejected or unrecorded item keeps
        // its document for a later run.
        const TOdpovedOdeslani o = CtiOdpovedOdeslani(fDataItem);
        fDataItem.clear();
        if (Zapis(conn, key, o)) {
            // The row says 50 before the document goes; see UklidOdeslanych.
            QFile::remove(cesta);
            SetState(dtsItemFinished);
            Q_EMIT PolozkaHotova(key, true, QString());
        } else {
            SetState(dtsItemFailed);
            Q_EMIT PolozkaHotova(key, false, fErrorItem);
        }
        Q_EMIT Progress(++hotovo);
    }
    // Aborted takes precedence over finished whenever a stop was requested, even after the last
    // item.
    SetState(IsStopRequested() ? dtsAborted : dtsFinished);
}

// Returns true only when the server accepted the letter and the update changed a row, or when a
// verification run met a duplicity rejection that ZapisPrijatoDrive recorded. An unreadable answer
// leaves the unknown-result mark; a rejection stores its code and text and returns false.
bool TBrelkSendThread::Zapis(TDbConnection& conn, const QString& key, const TOdpovedOdeslani& o)
{
    if (o.vysledek == TOdpovedOdeslani::Necitelna) {
        fErrorItem = kNecitelnaOdpoved;
        GetLog().Error(QStringLiteral("BRELK"),
                       key + QStringLiteral(": ") + fErrorItem + QStringLiteral(" ") + o.text);
        // The server answered something: it may have taken the letter.
        NastavChybu(conn, key, kKodNeznamyVysledek, kNeznamyVysledek);
        ReportError(fErrorItem + QStringLiteral(" ") + o.text);
        return false;
    }
    if (m_zadani.overeni && o.vysledek == TOdpovedOdeslani::Odmitnuto && o.kod == kKodDuplicita)
        return ZapisPrijatoDrive(conn, key);
    const bool prijato = o.vysledek == TOdpovedOdeslani::Prijato;
    if (!prijato)
        fErrorItem = o.text;
    try {
        if (prijato) {
            TDbStatement u(
                conn,
                QStringLiteral("UPDATE velmora SET kodpodzak = :kodp,podcislo = :podcislo,podaci_posta = "
                               ":podposta,datum_podani = :datpodani,id_kosik = :kosik,zpracovani=:zprac,"
                               "cena_celkem = :cena,odeslano = :ods,kodchyby = 0,strchyby = NULL WHERE "
                               "xmlsoubor = :xml"));
            u.Bind(QStringLiteral(":kodp"), o.kodObjednavky);
            u.Bind(QStringLiteral(":podcislo"), o.podaciCislo);
            u.Bind(QStringLiteral(":podposta"), o.podaciPosta);
            u.Bind(QStringLiteral(":datpodani"), o.datumPodani);
            u.Bind(QStringLiteral(":kosik"), fIDKosik);
            u.Bind(QStringLiteral(":zprac"), 50);
            // The exact decimal literal: the column's numeric affinity keeps it.
            u.Bind(QStringLiteral(":cena"), o.cena.Text4());
            u.Bind(QStringLiteral(":ods"), QDateTime::currentDateTime());
            u.Bind(QStringLiteral(":xml"), key);
            u.Execute();
        } else {
            TDbStatement u(
                conn,
                QStringLiteral("UPDATE velmora SET kodchyby = :kod,strchyby = :str WHERE xmlsoubor = :xml"));
            u.Bind(QStringLiteral(":kod"), o.kod);
            // Rejection text is cut to 254 characters, as in NastavChybu.
            u.Bind(QStringLiteral(":str"), o.text.left(254));
            u.Bind(QStringLiteral(":xml"), key);
            u.Execute();
        }
        // When no row changed, the key is no longer in the table, and the item fails even though
        // the server's answer is known.
        if (conn.Changes() == 0) {
            fErrorItem = prijato ? kOdeslanoNezapsano : kOdmitnutoNezapsano;
            return false;
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, key);
        fErrorItem = prijato ? kOdeslanoNezapsano : kOdmitnutoNezapsano;
        ReportError(e.Message());
        return false;
    }
    return prijato;
}

// Claims the row only while it is at zpracovani 40 with the expected previous code. Because the
// same update sets the unknown-result mark, another run handling the same key finds no match and
// fails with kOdesilaJinde.
bool TBrelkSendThread::Oznac(TDbConnection& conn, const QString& key)
{
    try {
        TDbStatement u(conn,
                       QStringLiteral("UPDATE velmora SET kodchyby = :kod,strchyby = :str WHERE xmlsoubor = "
                                      ":xml AND zpracovani = 40 AND kodchyby = :pred"));
        u.Bind(QStringLiteral(":kod"), kKodNeznamyVysledek);
        u.Bind(QStringLiteral(":str"), kNeznamyVysledek);
        u.Bind(QStringLiteral(":xml"), key);
        u.Bind(QStringLiteral(":pred"), m_zadani.overeni ? kKodNeznamyVysledek : 0);
        u.Execute();
        if (conn.Changes() == 0) {
            fErrorItem = kOdesilaJinde;
            return false;
        }
    } catch (const TDbError& e) {
        // Unmarked, the item is not sent: a lost answer would leave no trace.
        TSqlDataModule::ErrLog(&e, key);
        fErrorItem =
            QStringLiteral("Zásilka nebyla odeslána. Nepodařilo se zapsat stav v aplikaci: ") + e.Message();
        return false;
    }
    return true;
}

// Writes the code and text with no condition on the row's state; empty text stores NULL and longer
// text is cut to 254 characters. Database errors are logged and reported only through the false
// result, which no shown caller checks.
bool TBrelkSendThread::NastavChybu(TDbConnection& conn, const QString& key, int kod, const QString& text)
{
    try {
        TDbStatement u(
            conn,
            QStringLiteral("UPDATE velmora SET kodchyby = :kod,strchyby = :str WHERE xmlsoubor = :xml"));
        u.Bind(QStringLiteral(":kod"), kod);
        if (text.isEmpty())
            u.Bind(QStringLiteral(":str"), QVariant());
        else
            u.Bind(QStringLiteral(":str"), text.left(254));
        u.Bind(QStringLiteral(":xml"), key);
        u.Execute();
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, key);
        return false;
    }
    return true;
}

// Records a letter the server already holds: state 50, code 0 and the kPrijatoDrive note, plus
// this run's basket id and time. The other result columns are left as they were.
bool TBrelkSendThread::ZapisPrijatoDrive(TDbConnection& conn, const QString& key)
{
    try {
        TDbStatement u(conn, QStringLiteral("UPDATE velmora SET zpracovani = 50,kodchyby = 0,strchyby = :str,"
                                            "id_kosik = :kosik,odeslano = :ods WHERE xmlsoubor = :xml"));
        u.Bind(QStringLiteral(":str"), kPrijatoDrive);
        u.Bind(QStringLiteral(":kosik"), fIDKosik);
        u.Bind(QStringLiteral(":ods"), QDateTime::currentDateTime());
        u.Bind(QStringLiteral(":xml"), key);
        u.Execute();
        if (conn.Changes() == 0) {
            fErrorItem = kOdeslanoNezapsano;
            return false;
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, key);
        fErrorItem = kOdeslanoNezapsano;
        ReportError(e.Message());
        return false;
    }
    GetLog().Info(QStringLiteral("BRELK"), key + QStringLiteral(": ") + kPrijatoDrive);
    return true;
}

TBrelkSend::TBrelkSend(TDatModule& dm, TSqlDataModule& sql, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), m_sql(sql)
{
}

TBrelkSend::~TBrelkSend()
{
    // Stops the worker and waits for it, so the running thread never outlives the dm and sql
    // references it holds.
    StopAndWait();
}

// Builds the settings from the current options and login; overeni is not set here but in
// CreateWorker.
TBrelkSendZadani TBrelkSend::Zadani(const TDatModule& dm)
{
    TBrelkSendZadani z;
    z.url = dm.dataNastaveni.Url_web + dm.dataNastaveni.Url_api;
    z.user = dm.dataApl.User.str();
    z.password = dm.dataApl.Passwd;
    z.duplicita = dm.dataNastaveni.Duplicita;
    z.dataDir = dm.DataDir();
    return z;
}

// Called for each run, so changed options or login apply to the next run. The thread gets its own
// copy of fData.
TWorkerThread* TBrelkSend::CreateWorker()
{
    TBrelkSendZadani z = Zadani(m_dm);
    z.overeni = m_overeni;
    auto* t = new TBrelkSendThread(m_dm, m_sql, std::move(z), fData);
    connect(t, &TBrelkSendThread::PolozkaHotova, this,
            [this](const QString& key, bool ok, const QString& chyba) {
                // The owner's fItem and fErrorMessage are updated to the last finished item before
                // ItemDone is emitted.
                fItem = key;
                fErrorMessage = chyba;
                Q_EMIT ItemDone(key, ok, chyba);
            });
    return t;
}
