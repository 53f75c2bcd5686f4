/*
 * Downloads the news on a worker thread that TNewsDownload creates. The worker opens its own
 * TInitAPLList, runs naplnAktuality, and reads the change flag on the same connection. It then
 * posts the outcome to the owner's thread, where Downloaded is emitted. A worker that was stopped
 * reports nothing.
 */
#include "server/NewsDownload.h"

#include "core/QueuedCall.h"
#include "db/SqlDataModule.h"
#include "server/InitAPLList.h"

namespace {

class TNewsWorker : public TWorkerThread
{
public:
    TNewsWorker(TDatModule& dm, TSqlDataModule& db, TNewsDownload* owner) : m_dm(dm), m_db(db), m_owner(owner)
    {
    }

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        bool ok = false;
        bool changed = false;
        QString error;
        try {
            TInitAPLList list(m_dm, m_db);
            const auto hook = AbortOnStop(list);
            ok = list.naplnAktuality();
            error = list.LastErrorMsg();
            if (ok)
                changed = m_db.vratHodnotuZDB(list.Connection(),
                                              QStringLiteral("SELECT aktuality_zmena FROM nastaveni"),
                                              QStringLiteral("aktuality_zmena")) == QLatin1String("1");
        } catch (const TDbError& e) {
            TSqlDataModule::ErrLog(&e, QStringLiteral("naplnAktuality"));
            error = e.Message();
        }
        if (IsStopRequested())
            return; // nobody waits for the news any more
        if (!ok) {
            ReportError(error);
            SetState(dtsFailed);
        }
        // The owner outlives its worker, so it can be the context.
        PostQueued(m_owner,
                   [owner = m_owner, ok, changed, error] { Q_EMIT owner->Downloaded(ok, changed, error); });
    }

private:
    TDatModule& m_dm;
    TSqlDataModule& m_db;
    TNewsDownload* m_owner;
};

} // namespace

TNewsDownload::TNewsDownload(TDatModule& dm, TSqlDataModule& db, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), m_db(db)
{
}

TWorkerThread* TNewsDownload::CreateWorker()
{
    return new TNewsWorker(m_dm, m_db, this);
}
