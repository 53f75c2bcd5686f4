/*
 * Runs one caller-supplied job on a worker thread. Spust stores the job and an optional request
 * factory. CreateWorker copies both into a TPozadavekWorker, which builds the request object, ties
 * it to a stop, and gives the job this thread's database connection. The connection is released
 * when Execute leaves. Each finished thread is re-emitted as Hotovo.
 */
#include "conversion/KvarnPozadavek.h"

#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"

#include <QScopeGuard>

namespace kres::kvarn {

namespace {

class TPozadavekWorker : public TWorkerThread
{
public:
    TPozadavekWorker(TSqlDataModule& sql, TKvarnPozadavek::TPrace prace, TKvarnPozadavek::TVyrobce vyrobce)
        : m_sql(sql), m_prace(std::move(prace)), m_vyrobce(std::move(vyrobce))
    {
    }

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        // The guard releases the thread's connection on every exit from Execute, including when
        // the job throws.
        const auto release = qScopeGuard([this] { m_sql.ReleaseThreadConnection(); });
        std::unique_ptr<TCommonHttp> http = m_vyrobce ? m_vyrobce() : std::make_unique<TCommonHttp>();
        const auto abort = AbortOnStop(*http);
        m_prace(*http, m_sql.GetThreadConnection());
    }

private:
    TSqlDataModule& m_sql;
    TKvarnPozadavek::TPrace m_prace;
    TKvarnPozadavek::TVyrobce m_vyrobce;
};

} // namespace

TKvarnPozadavek::TKvarnPozadavek(TSqlDataModule& sql, QObject* parent) : TWorkerOwner(parent), m_sql(sql)
{
    connect(this, &TWorkerOwner::ThreadFinished, this, &TKvarnPozadavek::Hotovo);
}

TKvarnPozadavek::~TKvarnPozadavek()
{
    // Stopping and waiting here keeps a worker from running after its owner, and the m_sql it
    // refers to, are gone.
    StopAndWait();
}

bool TKvarnPozadavek::Spust(TPrace prace, TVyrobce vyrobce)
{
    // A second call during a run returns false and leaves the stored job and factory untouched.
    if (Running())
        return false;
    m_prace = std::move(prace);
    m_vyrobce = std::move(vyrobce);
    Start();
    return true;
}

TWorkerThread* TKvarnPozadavek::CreateWorker()
{
    // The worker gets its own copies, so a later Spust can replace the members without touching a
    // running job.
    return new TPozadavekWorker(m_sql, m_prace, m_vyrobce);
}

} // namespace kres::kvarn
