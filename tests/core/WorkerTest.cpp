// The worker base as its users meet it: every way a run ends leaves the
// indicator off and a final state, and a stop or the owner's end reaches the
// worker wherever it waits. Runs under the thread sanitizer too.
#include "core/Worker.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using kres::test::WaitFor;

namespace {

// What the worker did, recorded on its own thread.
struct TProbe
{
    // Guards the three vectors, which the worker thread appends to through direct connections
    // while the test thread reads copies of them; the atomics below need no lock.
    std::mutex mutex;
    std::vector<int> states;
    std::vector<int> ai;
    std::vector<QString> errors;
    // ticks counts iterations of the Ticks body, and created counts CreateWorker calls, so it
    // counts the runs the owner actually started.
    std::atomic<int> ticks{0};
    std::atomic<int> created{0};
    // asking is set by Ask just before CallBlocking is entered, so the drop cases know the
    // question is about to be posted.
    std::atomic<bool> asking{false};
    std::atomic<bool> hooked{false};
    std::atomic<bool> callRan{false};
    // -1 means Ask has not returned yet, 1 means the call was answered and 0 means it returned
    // unanswered; the event-loop case polls for a value of 0 or more.
    std::atomic<int> callResult{-1};
    // Records the thread the answer ran on, so the cases can check that it ran on the test's own
    // thread and not on the worker.
    std::atomic<QThread*> callThread{nullptr};

    // Returns -1 when no state has been reported yet, so the comparison in the test fails instead
    // of reading from an empty vector.
    int LastState()
    {
        std::lock_guard lock(mutex);
        return states.empty() ? -1 : states.back();
    }
    // Returns a copy taken under the lock, so the caller can inspect it while the worker may still
    // append.
    std::vector<int> Ai()
    {
        std::lock_guard lock(mutex);
        return ai;
    }
    std::vector<QString> Errors()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
};

// Stands in for a request object: blocks until aborted.
struct TFakeTransfer
{
    // Atomic because the worker polls it in a loop while the abort is meant to arrive from the
    // stop, not from that loop.
    std::atomic<bool> aborted{false};
    void AbortTransfer() { aborted = true; }
};

class TProbeWorker;
using TBody = std::function<void(TProbeWorker&, TProbe&)>;

// Forwards the base's three signals into the probe, runs the case's body as Execute, and
// re-exports the protected helpers so the free-function bodies can call them.
class TProbeWorker : public TWorkerThread
{
public:
    TProbeWorker(TProbe& p, TBody body, QObject* context)
        : m_p(p), m_body(std::move(body)), m_context(context)
    {
        // A direct connection runs the lambda on the emitting worker thread at once, so the order
        // of emissions is recorded even where no event loop serves this object; the probe's mutex
        // covers the cross-thread access.
        connect(
            this, &TWorkerThread::StateChanged, this, [&p](int s) { Record(p, p.states, s); },
            Qt::DirectConnection);
        connect(
            this, &TWorkerThread::AIStateChanged, this, [&p](int s) { Record(p, p.ai, s); },
            Qt::DirectConnection);
        connect(
            this, &TWorkerThread::ErrorReported, this,
            [&p](const QString& e) {
                std::lock_guard lock(p.mutex);
                p.errors.push_back(e);
            },
            Qt::DirectConnection);
    }

    using TWorkerThread::AbortOnStop;
    using TWorkerThread::CallBlocking;
    using TWorkerThread::CheckPoint;
    // The object the blocking call is addressed to: the owner itself by default, or a separate
    // child named "context" when the case asks for one.
    QObject* Context() const { return m_context; }

protected:
    // Any exception from the body leaves Execute untouched; the throwing cases expect the base to
    // turn it into dtsFailed and report its text.
    void Execute() override { m_body(*this, m_p); }

private:
    static void Record(TProbe& p, std::vector<int>& v, int s)
    {
        std::lock_guard lock(p.mutex);
        v.push_back(s);
    }
    TProbe& m_p;
    TBody m_body;
    QObject* m_context;
};

// Builds a new TProbeWorker for each run and counts the owner's ThreadFinished notices in
// finished.
class TProbeOwner : public TWorkerOwner
{
public:
    TProbeOwner(TProbe& p, TBody body, QObject* context = nullptr)
        : m_p(p), m_body(std::move(body)), m_context(context ? context : this)
    {
        // The final check waits until finished equals created, that is, until the end of every
        // started run has been relayed to the owner.
        connect(this, &TWorkerOwner::ThreadFinished, this, [this] { ++finished; });
    }
    int finished = 0;

protected:
    // Counting here lets the cases prove that a Start on a running owner never creates a second
    // worker.
    TWorkerThread* CreateWorker() override
    {
        ++m_p.created;
        return new TProbeWorker(m_p, m_body, m_context);
    }

private:
    TProbe& m_p;
    TBody m_body;
    QObject* m_context;
};

// ---------------------------------------------------------------- bodies

void Ticks(TProbeWorker& w, TProbe& p)
{
    // Bounded, so a broken stop fails the test instead of hanging it.
    for (int i = 0; i < 5000 && w.CheckPoint(); ++i) {
        // The tick is counted only after CheckPoint returned true, so a paused worker stops adding
        // ticks once its current sleep ends.
        ++p.ticks;
        // Each tick sleeps 2 ms, so the bound of 5000 ticks caps a run at roughly ten seconds.
        QThread::msleep(2);
    }
}

// Posts a blocking call to the context and records whether the answer ran, on which thread, and
// what CallBlocking returned.
void Ask(TProbeWorker& w, TProbe& p)
{
    p.asking = true;
    // CallBlocking reports whether the function ran; the drop cases expect false when the owner or
    // the context is gone first.
    const bool answered = w.CallBlocking(w.Context(), [&p] {
        p.callThread = QThread::currentThread();
        p.callRan = true;
    });
    p.callResult = answered ? 1 : 0;
}

// The answer throws on the answering side; the case expects the worker to end failed with exactly
// that text, so the exception is carried back to the worker.
void AskAndFailInTheAnswer(TProbeWorker& w, TProbe&)
{
    w.CallBlocking(w.Context(), [] { throw std::runtime_error("odpověď selhala"); });
}

// Only an abort of the registered transfer can end this body early; otherwise it polls for about
// ten seconds.
void WaitOnTransfer(TProbeWorker& w, TProbe& p)
{
    TFakeTransfer transfer;
    // Held in a named constant, so the returned hook lives until the function returns.
    const auto hook = w.AbortOnStop(transfer);
    // Set only after registering, so the drive stops the worker only once the transfer can be
    // reached.
    p.hooked = true;
    for (int i = 0; i < 5000 && !transfer.aborted; ++i)
        QThread::msleep(2);
}

// Spins until CheckPoint reports the stop and only then registers, to test a registration made
// after the stop.
void HookAfterTheStop(TProbeWorker& w, TProbe& p)
{
    while (w.CheckPoint())
        QThread::msleep(2);
    TFakeTransfer transfer;
    const auto hook = w.AbortOnStop(transfer);
    // Read immediately after registration, so hooked is true only if AbortOnStop aborted the
    // transfer inside the call itself.
    p.hooked = transfer.aborted.load();
}

// ---------------------------------------------------------------- drives

bool TicksMoving(TProbe& p)
{
    // Takes a snapshot of ticks, then waits up to 5 s for a newer value; true shows the worker is
    // advancing.
    const int before = p.ticks;
    return WaitFor([&] { return p.ticks > before; }, 5000);
}

using TOwnerPtr = std::unique_ptr<TProbeOwner>;

// One scenario: the worker's body, the drive run on the test thread, and the final state both
// views must end in.
struct TCase
{
    const char* name;
    TBody body;
    // Drives the owner; false when the owner was destroyed on purpose.
    std::function<bool(TOwnerPtr&, TProbe&)> drive;
    // Compared with the last state the worker reported and, while the owner lives, with the
    // owner's relayed State().
    TThreadState expected;
    // A separate context for the blocking call.
    bool ownContext = false;
};

// A function-local static, so the suite instantiation and the test body share one list built on
// first use; the test parameter is an index into it.
const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        {"ReturnsFinished", [](TProbeWorker&, TProbe&) {},
         [](TOwnerPtr& o, TProbe&) {
             o->Start();
             EXPECT_TRUE(o->Wait(5000));
             EXPECT_FALSE(o->Running());
             return true;
         },
         dtsFinished},
        {"ThrowsFailedWithItsText", [](TProbeWorker&, TProbe&) { throw std::runtime_error("rozbito"); },
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(o->Wait(5000));
             EXPECT_EQ(p.Errors(), std::vector<QString>{QStringLiteral("rozbito")});
             return true;
         },
         dtsFailed},
        {"PauseHoldsAtCheckPointAndResumeContinues", Ticks,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(TicksMoving(p));
             o->Pause(true);
             EXPECT_TRUE(o->Paused());
             // 50 ms lets a tick that had already passed CheckPoint finish its 2 ms sleep before
             // held is sampled.
             QThread::msleep(50); // a tick under way ends
             const int held = p.ticks;
             // 150 ms spans about 75 tick periods, so any tick made while paused would show.
             QThread::msleep(150);
             EXPECT_EQ(p.ticks, held) << "ticked while paused";
             o->Pause(false);
             EXPECT_TRUE(TicksMoving(p));
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             return true;
         },
         dtsAborted},
        {"StopWhilePausedEnds", Ticks,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(TicksMoving(p));
             o->Pause(true);
             QThread::msleep(20);
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             // The stop also clears the pause, so Paused reads false after the run has ended.
             EXPECT_FALSE(o->Paused());
             return true;
         },
         dtsAborted},
        {"StartOnARunningOwnerResumesAndNeverStartsASecondRun", Ticks,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(TicksMoving(p));
             o->Pause(true);
             // A Start on a paused running owner resumes it; the third Start, with created still
             // 1, shows that no second worker is made.
             o->Start();
             EXPECT_FALSE(o->Paused());
             EXPECT_TRUE(TicksMoving(p));
             o->Start();
             EXPECT_EQ(p.created, 1);
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             // Ended but not yet reaped: the next Start is a new run, after the old one's end.
             o->Start();
             EXPECT_EQ(p.created, 2);
             EXPECT_EQ(o->finished, 1);
             EXPECT_TRUE(TicksMoving(p));
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             return true;
         },
         dtsAborted},
        {"WaitWithATimeOutReturnsFalseWhileTheWorkerRuns", Ticks,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(TicksMoving(p));
             o->Pause(true);
             QElapsedTimer t;
             t.start();
             // A paused worker cannot end, so Wait(100) must time out; the bounds of 90 to 3000 ms
             // check that it waited about that long, neither returning early nor hanging.
             EXPECT_FALSE(o->Wait(100));
             EXPECT_GE(t.elapsed(), 90);
             EXPECT_LT(t.elapsed(), 3000);
             EXPECT_TRUE(o->Running());
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             return true;
         },
         dtsAborted},
        {"WaitAnswersABlockingCall", Ask,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             // No event loop runs: only Wait can answer.
             EXPECT_TRUE(o->Wait(5000));
             EXPECT_TRUE(p.callRan);
             // The answer ran on the test thread while that thread was blocked inside Wait.
             EXPECT_EQ(p.callThread.load(), QThread::currentThread());
             EXPECT_EQ(p.callResult, 1);
             return true;
         },
         dtsFinished},
        {"ABlockingCallAnsweredThroughTheEventLoop", Ask,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             // The result is seen here, before Wait is called, so in this case the answer did not
             // come through Wait.
             EXPECT_TRUE(WaitFor([&] { return p.callResult >= 0; }, 5000));
             EXPECT_EQ(p.callResult, 1);
             EXPECT_EQ(p.callThread.load(), QThread::currentThread());
             EXPECT_TRUE(o->Wait(5000));
             return true;
         },
         dtsFinished},
        {"AnAnswerThatThrowsFailsTheWorker", AskAndFailInTheAnswer,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(o->Wait(5000));
             EXPECT_EQ(p.Errors(), std::vector<QString>{QStringLiteral("odpověď selhala")});
             return true;
         },
         dtsFailed},
        {"DestroyingTheOwnerWhileItsWorkerAsksDropsTheQuestion", Ask,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             // Spin until the worker is about to ask; the 20 ms sleep below then lets the question
             // get posted.
             while (!p.asking)
                 QThread::msleep(1);
             QThread::msleep(20); // the question is queued, nobody serves it
             // Destroys the owner while its worker is still blocked in CallBlocking; the call must
             // return false without running the answer.
             o.reset();
             EXPECT_FALSE(p.callRan);
             EXPECT_EQ(p.callResult, 0);
             QCoreApplication::processEvents(); // the dropped question's event goes harmlessly
             // false tells the test body to skip the owner-side checks, because the owner is gone.
             return false;
         },
         dtsAborted},
        {"AContextThatGoesAwayDropsTheQuestion", Ask,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             while (!p.asking)
                 QThread::msleep(1);
             QThread::msleep(20);
             // Deleting only the context drops the question; the worker then finishes normally, so
             // the expected state is dtsFinished, not aborted.
             delete o->findChild<QObject*>(QStringLiteral("context"));
             EXPECT_TRUE(o->Wait(5000));
             EXPECT_FALSE(p.callRan);
             EXPECT_EQ(p.callResult, 0);
             return true;
         },
         dtsFinished, true},
        {"StopAbortsARegisteredTransfer", WaitOnTransfer,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             EXPECT_TRUE(WaitFor([&] { return p.hooked.load(); }, 5000));
             QElapsedTimer t;
             t.start();
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             // Well under the roughly ten seconds the body would otherwise poll, so the stop must
             // have reached the registered transfer.
             EXPECT_LT(t.elapsed(), 1000);
             return true;
         },
         dtsAborted},
        {"ATransferRegisteredAfterTheStopIsAbortedAtOnce", HookAfterTheStop,
         [](TOwnerPtr& o, TProbe& p) {
             o->Start();
             // The stop may come before the worker ever reaches CheckPoint; the body's loop ends
             // either way, and it registers only afterwards.
             o->Stop();
             EXPECT_TRUE(o->Wait(5000));
             EXPECT_TRUE(p.hooked);
             return true;
         },
         dtsAborted},
    };
    return cases;
}

class WorkerCase : public ::testing::TestWithParam<size_t>
{
};

TEST_P(WorkerCase, EndsWithTheIndicatorOffAndAFinalState)
{
    // at() throws on a bad index instead of reading past the end of the list.
    const TCase& c = Cases().at(GetParam());
    TProbe p;
    std::unique_ptr<TProbeOwner> owner;
    if (c.ownContext) {
        // Created without a parent so it can be handed to the owner's constructor, then parented
        // to the owner so it dies with it and findChild can locate it by name.
        auto* context = new QObject;
        context->setObjectName(QStringLiteral("context"));
        owner = std::make_unique<TProbeOwner>(p, c.body, context);
        context->setParent(owner.get());
    } else {
        owner = std::make_unique<TProbeOwner>(p, c.body);
    }
    // The drive may reset owner; its return value says whether the owner still exists.
    const bool ownerLives = c.drive(owner, p);

    // These come from the worker's direct records, so they hold even in the case that destroyed
    // the owner.
    EXPECT_EQ(p.LastState(), c.expected);
    const std::vector<int> ai = p.Ai();
    ASSERT_FALSE(ai.empty());
    // Every case must switch the indicator on first and off last.
    EXPECT_EQ(ai.front(), aiStart);
    EXPECT_EQ(ai.back(), aiStop);
    if (!ownerLives)
        return;
    // The owner's relayed view agrees once the queued reports arrived.
    EXPECT_TRUE(WaitFor([&] { return owner->finished == p.created; }, 5000));
    EXPECT_EQ(owner->State(), c.expected);
    EXPECT_EQ(owner->AIState(), aiStop);
    EXPECT_FALSE(owner->Running());
}

// Parameters run from 0 to size minus 1, and each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Worker, WorkerCase, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Cases().at(info.param).name);
                         });

} // namespace
