/*
 * Turns sync stages into names, builds timestamped events that record the sending thread, and
 * turns each event into a log line together with flags that say whether to write it and whether it
 * is an error.
 */
#include "conversion/SyncTypes.h"

#include <QThread>

#include <chrono>

namespace kres::kvarn {

QString SyncStageName(int stage)
{
    // Any stage outside ssQueued..ssCanceled gets an empty name instead of being read past the
    // table.
    static const char* const names[] = {"Queued", "Running", "DbWrite", "Done", "Failed", "Canceled"};
    if (stage < ssQueued || stage > ssCanceled)
        return {};
    return QString::fromLatin1(names[stage]);
}

TSyncEvent MakeSyncEvent(qint64 taskId, TSyncStage stage, const QString& msg)
{
    TSyncEvent e;
    e.TaskId = taskId;
    e.Stage = stage;
    // The thread id is appended even to an empty message, so an event made here never has an empty
    // Msg.
    e.Msg = msg + QStringLiteral(" | from TID:") +
            QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    // Milliseconds of the steady clock, cut to 32 bits. The value wraps, so it serves for
    // differences within one run only.
    e.Tick = static_cast<quint32>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
    return e;
}

TSyncLogLine SyncEventLogLine(const TSyncEvent& e)
{
    TSyncLogLine l;
    // A stage outside the known range is still logged, as an error, so it is not lost.
    if (e.Stage < ssQueued || e.Stage > ssCanceled) {
        l.write = true;
        l.error = true;
        l.text =
            QStringLiteral("INVALID EVENT: Task=%1 Stage=%2 Tick=%3").arg(e.TaskId).arg(e.Stage).arg(e.Tick);
        return l;
    }
    // The tick is right-aligned in eight characters so the log columns line up.
    l.text = QStringLiteral("[%1 ms] Task=%2 %3").arg(e.Tick, 8).arg(e.TaskId).arg(SyncStageName(e.Stage));
    if (!e.Msg.isEmpty())
        l.text += QStringLiteral(" | ") + e.Msg;
    // Failures and cancellations are always written, and only failures are marked as errors.
    if (e.Stage == ssFailed) {
        l.write = true;
        l.error = true;
    } else if (e.Stage == ssCanceled) {
        l.write = true;
        l.text += QStringLiteral(" (user cancel)");
    }
    return l;
}

} // namespace kres::kvarn
