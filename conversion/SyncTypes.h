#pragma once
// What the status synchronisation passes between its threads: tasks (one item
// to ask about), database jobs (the batch of one answer) and events (a task's
// progress, for the log).
#include "db/SqlDataModule.h"

#include <QString>
#include <QStringList>

namespace kres::kvarn {

enum TSyncStage
{
    ssQueued,
    ssRunning,
    ssDbWrite, // named, never emitted
    ssDone,
    ssFailed,
    ssCanceled
};

QString SyncStageName(int stage);

struct TDbJob
{
    qint64 TaskId = 0;
    QStringList SqlBatch; // empty: nothing to write
};

struct TSyncEvent
{
    qint64 TaskId = 0;
    int Stage = ssQueued;
    QString Msg;
    quint32 Tick = 0;
};

// An event made now on the calling thread: `msg` + " | from TID:" + the thread's id.
TSyncEvent MakeSyncEvent(qint64 taskId, TSyncStage stage, const QString& msg = {});

// The log line of an event and whether it is written (failed: error,
// cancelled: information; other stages write nothing).
struct TSyncLogLine
{
    bool write = false;
    bool error = false;
    QString text;
};
TSyncLogLine SyncEventLogLine(const TSyncEvent& e);

} // namespace kres::kvarn
