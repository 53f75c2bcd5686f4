#pragma once
// Writes the XML documents of a batch of items on a worker thread: 30 -> 40,
// or 36 when a file of the item cannot be read (the batch stops there).
#include "core/Worker.h"

#include <QString>
#include <QStringList>

class TSqlDataModule;

// The thread states of the batch, as the worker base names them.
using TXMLThreadState = TThreadState;

// Where the batch reads and writes.
struct TXMLCesty
{
    QString sablona; // the template "VelmoraNew.xml"
    QString dataDir; // documents are written here under the item key
    QString logoDir; // sender logos
};

class TXMLAllProcessThread : public TWorkerThread
{
    Q_OBJECT
public:
    TXMLAllProcessThread(TSqlDataModule& sql, const TXMLCesty& cesty, const QStringList& list,
                         QObject* parent = nullptr);

protected:
    void Execute() override;

private:
    bool Zapisovac(bool& aborted);

    TSqlDataModule& m_sql;
    TXMLCesty m_cesty;
    QStringList m_list;
    QString fErrorMsg;
};

class TXMLAllProcess : public TWorkerOwner
{
    Q_OBJECT
public:
    TXMLAllProcess(TSqlDataModule& sql, const TXMLCesty& cesty, QObject* parent = nullptr);
    ~TXMLAllProcess() override;

    QStringList& ListXML() { return fListXML; }
    const QString& ErrorMessage() const { return fErrorMessage; }
    qint64 Progress() const { return fProgress; }
    bool GetPaused() const { return Paused(); }
    // State 0 and no error text.
    void Reset();

protected:
    TWorkerThread* CreateWorker() override;

private:
    TSqlDataModule& m_sql;
    TXMLCesty m_cesty;
    QStringList fListXML;
    QString fErrorMessage;
    qint64 fProgress = 0;
};
