#pragma once
// One request of the conversion views (a cancellation, a scan download) run
// on a worker thread: its own database connection, a request object that a
// stop aborts, and the end reported on the owner's thread.
#include "core/Worker.h"

#include <functional>
#include <memory>

class TCommonHttp;
class TDbConnection;
class TSqlDataModule;

namespace kres::kvarn {

class TKvarnPozadavek : public TWorkerOwner
{
    Q_OBJECT
public:
    using TPrace = std::function<void(TCommonHttp& http, TDbConnection& conn)>;
    using TVyrobce = std::function<std::unique_ptr<TCommonHttp>()>;

    explicit TKvarnPozadavek(TSqlDataModule& sql, QObject* parent = nullptr);
    ~TKvarnPozadavek() override;

    // Runs `prace` with a request object from `vyrobce` (a plain one when
    // empty); false while a run is going. Hotovo follows the run's end.
    bool Spust(TPrace prace, TVyrobce vyrobce = {});

Q_SIGNALS:
    void Hotovo();

protected:
    TWorkerThread* CreateWorker() override;

private:
    TSqlDataModule& m_sql;
    TPrace m_prace;
    TVyrobce m_vyrobce;
};

} // namespace kres::kvarn
