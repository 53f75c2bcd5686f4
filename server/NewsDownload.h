#pragma once
// Refreshes the news in the background after the main window is shown; the
// owner reports on the user interface thread whether the news changed.
#include "core/Worker.h"

class TDatModule;
class TSqlDataModule;

class TNewsDownload : public TWorkerOwner
{
    Q_OBJECT
public:
    TNewsDownload(TDatModule& dm, TSqlDataModule& db, QObject* parent = nullptr);

Q_SIGNALS:
    // ok: the news were downloaded and stored; changed: their hash differs
    // from the previous one (the news view should be shown).
    void Downloaded(bool ok, bool changed, const QString& error);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    TSqlDataModule& m_db;
};
