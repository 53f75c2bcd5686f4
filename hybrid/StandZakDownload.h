#pragma once
// Fetches the standard orders the server offers the logged-in user, in the
// background; the owner reports the list on the user interface thread.
#include "core/Worker.h"

#include <QStringList>

class TDatModule;
class TSqlDataModule;

class TStandZakDownload : public TWorkerOwner
{
    Q_OBJECT
public:
    TStandZakDownload(TDatModule& dm, TSqlDataModule& db, QObject* parent = nullptr);
    ~TStandZakDownload() override;

Q_SIGNALS:
    void Downloaded(bool ok, const QStringList& list, const QString& error);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    TSqlDataModule& m_db;
};
