/*
 * Cancels one letter at the server by its order code as a form post, and marks the local row
 * cancelled once the server holds it so. Storno runs both halves on the calling thread.
 * TBrelkStornoRun runs Odeslat on a worker thread while the calling thread runs an event loop,
 * then writes the mark there. Odeslat leaves the server's state and text in fState and
 * fStateCaption, which Zruseno reads afterwards, so the mark must follow the request on the same
 * object.
 */
#include "letters/BrelkStorno.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "db/Sqlite.h"

#include <QDateTime>
#include <QEventLoop>

TBrelkStorno::TBrelkStorno(TDatModule& dm, TSqlDataModule& sql)
    : m_sql(sql), m_user(dm.dataApl.User.str()), m_password(dm.dataApl.Passwd),
      m_url(dm.dataNastaveni.Url_web + dm.dataNastaveni.Url_storno)
{
    SetOptions(dm);
}

TBrelkStorno::~TBrelkStorno() = default;

bool TBrelkStorno::Storno()
{
    if (!Odeslat())
        return false;
    if (Zruseno())
        ZapisStorno();
    return true;
}

bool TBrelkStorno::Odeslat()
{
    // Cleared first so that a failed request leaves no earlier state behind for Zruseno to read as
    // a cancellation.
    fState.clear();
    fStateCaption.clear();
    CreateMime();
    SetMime(QStringLiteral("typ"), QStringLiteral("1"));
    SetMime(QStringLiteral("user"), m_user);
    SetMime(QStringLiteral("password"), m_password);
    SetMime(QStringLiteral("zasilka"), fIdOrder);
    QByteArray answer;
    const bool ok = DownloadPage(m_url, answer);
    ClearMime(false);
    if (!ok) {
        if (!LastErrorMsg().isEmpty())
            GetLog().Error(QStringLiteral("BRELK"),
                           QStringLiteral("Storno zásilky %1: %2").arg(fIdOrder, LastErrorMsg()));
        return false;
    }
    QString chyba;
    if (!kres::letters::CtiOdpovedStorna(answer, fState, fStateCaption, chyba)) {
        SetLastErrorMsg(chyba);
        GetLog().Error(QStringLiteral("BRELK"), QStringLiteral("Storno zásilky %1: %2").arg(fIdOrder, chyba));
        return false;
    }
    return true;
}

void TBrelkStorno::ZapisStorno()
{
    // The server has cancelled the item already; a failed write here only
    // leaves the local row behind, which the log records.
    try {
        TDbConnection& conn = m_sql.FDCon();
        TDbTransaction t(conn);
        // The zpracovani <> 46 condition leaves a row that is already cancelled untouched, so a
        // retry answered with "5" keeps the first worker and date.
        TDbStatement st(conn,
                        QStringLiteral("UPDATE velmora SET zpracovani = 46,storno_pracovnik = :uziv,"
                                       "storno_datum = :dat WHERE kodpodzak= :podzak AND zpracovani <> 46"));
        st.Bind(QStringLiteral(":uziv"), m_user);
        st.Bind(QStringLiteral(":dat"), QDateTime::currentDateTime());
        st.Bind(QStringLiteral(":podzak"), fIdOrder);
        st.Execute();
        t.Commit();
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Storno zásilky ") + fIdOrder);
    }
}

namespace {

class TBrelkStornoThread : public TWorkerThread
{
public:
    TBrelkStornoThread(TBrelkStorno& storno, bool& odpoved) : m_storno(storno), m_odpoved(odpoved) {}

protected:
    void Execute() override
    {
        // The hook from AbortOnStop is kept for the whole request and released when Execute
        // returns. The result goes through the reference into the owner's m_odpoved, which Proved
        // reads after the thread has finished.
        const TStopHook hook = AbortOnStop(m_storno);
        m_odpoved = m_storno.Odeslat();
    }

private:
    TBrelkStorno& m_storno;
    bool& m_odpoved;
};

} // namespace

TBrelkStornoRun::TBrelkStornoRun(TBrelkStorno& storno, QObject* parent)
    : TWorkerOwner(parent), m_storno(storno)
{
}

TBrelkStornoRun::~TBrelkStornoRun()
{
    // Waits for the worker, which refers to m_storno and m_odpoved, before they go away.
    StopAndWait();
}

TWorkerThread* TBrelkStornoRun::CreateWorker()
{
    return new TBrelkStornoThread(m_storno, m_odpoved);
}

bool TBrelkStornoRun::Proved()
{
    m_odpoved = false;
    bool konec = false;
    QEventLoop loop;
    // Connected before Start. If ThreadFinished is delivered before the loop runs, konec is
    // already true and exec is skipped, since quit on a loop not yet running would not end it.
    const QMetaObject::Connection c = connect(this, &TWorkerOwner::ThreadFinished, &loop, [&] {
        konec = true;
        loop.quit();
    });
    Start();
    if (!konec)
        loop.exec();
    disconnect(c);
    // The window may have closed meanwhile (the application quits every loop).
    StopAndWait();
    // A run that did not finish normally counts as a failed request, like Storno's false. The mark
    // is then written on this calling thread.
    if (State() != dtsFinished || !m_odpoved)
        return false;
    if (m_storno.Zruseno())
        m_storno.ZapisStorno();
    return true;
}
