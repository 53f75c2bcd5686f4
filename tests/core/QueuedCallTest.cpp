// Queued calls from another thread: run on the context's thread, in order,
// seeing what the sender wrote before queueing; dropped with their context.
// Under the thread sanitizer the first case is a stress of the hand-over: the
// receiver never sleeps, so it often handles a call before its wake-up.
#include "core/QueuedCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(QueuedCall, RunsOnTheContextThreadInOrderWithWhatTheSenderWrote)
{
    QObject context;
    constexpr int kCalls = 3000;
    std::vector<int> seen;
    bool offThread = false;
    std::thread sender([&] {
        for (int i = 0; i < kCalls; ++i) {
            // Written here, read there: the report the sanitizer must not make.
            auto payload = std::make_unique<std::vector<int>>(8, i);
#ifdef KRES_PLAIN_INVOKE
            QMetaObject::invokeMethod(&context, [p = std::shared_ptr<std::vector<int>>(std::move(payload)), &seen, &offThread, &context] {
                offThread |= QThread::currentThread() != context.thread();
                seen.push_back(p->at(7));
            }, Qt::QueuedConnection);
#else
            EXPECT_TRUE(PostQueued(&context, [p = std::move(payload), &seen, &offThread, &context] {
                offThread |= QThread::currentThread() != context.thread();
                seen.push_back(p->at(7));
            }));
#endif
        }
    });
    QElapsedTimer t;
    t.start();
    while (seen.size() < size_t(kCalls) && t.elapsed() < 60000)
        QCoreApplication::processEvents();
    sender.join();
    ASSERT_EQ(seen.size(), size_t(kCalls));
    EXPECT_FALSE(offThread);
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
}

} // namespace
