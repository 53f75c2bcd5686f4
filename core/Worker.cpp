#include "core/Worker.h"

#include <QMetaObject>
#include <climits>

TWorkerThread::TWorkerThread(QObject* parent) : QThread(parent) {}

TWorkerThread::~TWorkerThread()
{
    RequestStop();
    wait();
}

void TWorkerThread::RequestPause(bool paused)
{
    QMutexLocker lock(&m_pauseMutex);
    m_paused = paused;
    m_pauseCond.wakeAll();
}

void TWorkerThread::RequestStop()
{
    QMutexLocker lock(&m_pauseMutex);
    m_stop = true;
    m_paused = false;
    m_pauseCond.wakeAll();
}

bool TWorkerThread::CheckPoint()
{
    QMutexLocker lock(&m_pauseMutex);
    while (m_paused && !m_stop)
        m_pauseCond.wait(&m_pauseMutex);
    return !m_stop;
}

void TWorkerThread::SetState(TThreadState s)
{
    m_state = s;
    Q_EMIT StateChanged(int(s));
}

void TWorkerThread::SetAIState(TActivityIndicatorState s)
{
    m_aiState = s;
    Q_EMIT AIStateChanged(int(s));
}

void TWorkerThread::CallBlocking(QObject* context, const std::function<void()>& fn)
{
    if (QThread::currentThread() == context->thread())
        fn();
    else
        QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

void TWorkerThread::run()
{
    try {
        Execute();
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
        SetState(dtsFailed);
    } catch (...) {
        ReportError(QStringLiteral("Neznámá chyba"));
        SetState(dtsFailed);
    }
}

TWorkerOwner::TWorkerOwner(QObject* parent) : QObject(parent) {}

TWorkerOwner::~TWorkerOwner()
{
    if (m_thread) {
        m_thread->disconnect(this);
        m_thread->RequestStop();
        m_thread->wait();
        delete m_thread;
    }
}

void TWorkerOwner::Start()
{
    if (m_thread) {
        m_thread->RequestPause(false);
        return;
    }
    TWorkerThread* t = CreateWorker();
    m_thread = t;
    connect(t, &TWorkerThread::StateChanged, this, [this](int s) {
        m_state = TThreadState(s);
        Q_EMIT StateChanged(s);
    });
    connect(t, &TWorkerThread::AIStateChanged, this, [this](int s) {
        m_aiState = TActivityIndicatorState(s);
        Q_EMIT AIStateChanged(s);
    });
    connect(t, &TWorkerThread::ItemReported, this, &TWorkerOwner::ItemReported);
    connect(t, &TWorkerThread::ErrorReported, this, &TWorkerOwner::ErrorReported);
    connect(t, &TWorkerThread::ProgressMax, this, &TWorkerOwner::ProgressMax);
    connect(t, &TWorkerThread::Progress, this, &TWorkerOwner::Progress);
    // Queued: every report the worker sent before ending arrives first.
    connect(
        t, &QThread::finished, this,
        [this, t]() {
            if (m_thread == t)
                m_thread = nullptr;
            t->deleteLater();
            Q_EMIT ThreadFinished();
        },
        Qt::QueuedConnection);
    t->start();
}

void TWorkerOwner::Pause(bool paused)
{
    if (m_thread)
        m_thread->RequestPause(paused);
}

void TWorkerOwner::Stop()
{
    if (m_thread)
        m_thread->RequestStop();
}

bool TWorkerOwner::Wait(unsigned long ms)
{
    return !m_thread || m_thread->wait(ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                       : QDeadlineTimer(qint64(ms)));
}
