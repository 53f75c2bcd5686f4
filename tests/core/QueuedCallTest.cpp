// Queued calls and signals from another thread: run on the receiver's thread,
// in order, seeing what the sender wrote before queueing. Under the thread
// sanitizer both are a stress of the hand-over: the receiver never sleeps, so
// it often handles an event before its wake-up, where the sanitizer cannot see
// Qt's order without our help.
#include "core/QueuedCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct TItem
{
    int number = 0;
    QString text;
};

class TSender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void Items(const QList<TItem>& items);
};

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
            EXPECT_TRUE(PostQueued(&context, [p = std::move(payload), &seen, &offThread, &context] {
                offThread |= QThread::currentThread() != context.thread();
                seen.push_back(p->at(7));
            }));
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

TEST(QueuedCall, AQueuedSignalCarriesWhatTheSenderFilledIn)
{
    TSender sender;
    QObject receiver;
    constexpr int kSignals = 3000;
    std::vector<int> seen;
    QObject::connect(
        &sender, &TSender::Items, &receiver,
        [&seen](const QList<TItem>& items) {
            for (const TItem& item : items)
                seen.push_back(item.number + int(item.text.size()));
        },
        Qt::QueuedConnection);
    std::thread worker([&] {
        for (int i = 0; i < kSignals; ++i) {
            QList<TItem> items; // filled here, read there
            items.append(TItem{i, QString()});
            items.append(TItem{i, QStringLiteral("ab")});
            Q_EMIT sender.Items(items);
        }
    });
    QElapsedTimer t;
    t.start();
    while (seen.size() < size_t(2 * kSignals) && t.elapsed() < 60000)
        QCoreApplication::processEvents();
    worker.join();
    ASSERT_EQ(seen.size(), size_t(2 * kSignals));
    for (int i = 0; i < kSignals; ++i) {
        ASSERT_EQ(seen[size_t(2 * i)], i);
        ASSERT_EQ(seen[size_t(2 * i + 1)], i + 2);
    }
}

} // namespace

#include "QueuedCallTest.moc"
