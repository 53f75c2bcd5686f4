/*
 * Fetches the list of standard orders on a worker thread. The worker gets its own copies of the
 * user name and password when it is created, and runs TInitAPLList::naplnStandZak. It queues the
 * emission of Downloaded onto the owner's thread, then sets its final state. The owner's
 * destructor stops the worker and waits for it.
 */
#include "hybrid/StandZakDownload.h"

#include "core/DatModule.h"
#include "core/QueuedCall.h"
#include "db/SqlDataModule.h"
#include "server/InitAPLList.h"

namespace {

class TStandZakWorker : public TWorkerThread
{
public:
    TStandZakWorker(TDatModule& dm, TSqlDataModule& db, TStandZakDownload* owner, QString user,
                    QString passwd)
        : m_dm(dm), m_db(db), m_owner(owner), m_user(std::move(user)), m_passwd(std::move(passwd))
    {
    }

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        bool ok = false;
        QStringList list;
        QString error;
        try {
            TInitAPLList request(m_dm, m_db);
            // The hook is kept alive for the whole request, so a stop request can abort it.
            const TStopHook hook = AbortOnStop(request);
            ok = request.naplnStandZak(m_user, m_passwd, list);
            error = request.LastErrorMsg();
        } catch (const TDbError& e) {
            TSqlDataModule::ErrLog(&e, QStringLiteral("naplnStandZak"));
            error = e.Message();
        }
        // A stopped worker reports nothing and leaves its state unchanged.
        if (IsStopRequested())
            return;
        if (!ok)
            ReportError(error);
        // The owner waits for this worker before it goes, so it is alive here.
        PostQueued(m_owner,
                   [owner = m_owner, ok, list, error] { Q_EMIT owner->Downloaded(ok, list, error); });
        // The state is set after the result is queued.
        SetState(ok ? dtsFinished : dtsFailed);
    }

private:
    TDatModule& m_dm;
    TSqlDataModule& m_db;
    TStandZakDownload* m_owner;
    QString m_user;
    QString m_passwd;
};

} // namespace

TStandZakDownload::TStandZakDownload(TDatModule& dm, TSqlDataModule& db, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), m_db(db)
{
}

TStandZakDownload::~TStandZakDownload()
{
    StopAndWait();
}

TWorkerThread* TStandZakDownload::CreateWorker()
{
    // The credentials are copied into the worker's by-value parameters. A later login change does
    // not affect a worker that is already running.
    return new TStandZakWorker(m_dm, m_db, this, m_dm.dataApl.User, m_dm.dataApl.Passwd);
}
