// The status synchronisation against the stand-in and on the installation
// database: items that are due are asked about at most three at a time and
// written whole; cancelling, unknown items, failing batches, hostile answers
// and stopping.
#include "conversion/SynchDataModule.h"
#include "server/CommonHttp.h"
#include "tests/conversion/KvarnDb.h"
#include "tests/server/support/StandinProcess.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

using namespace kres::kvarn;
using kres::test::TStandinProcess;
using kres::test::kvarn::TKvarnInstall;

namespace {

// One row of kvarn_zasilky as the tests insert it. An empty dm is stored as NULL, and status
// defaults to "10".
struct TRadek
{
    QString xml;
    QString dm;
    QString barcode;
    QString status = QStringLiteral("10");
};

void Vloz(TKvarnInstall& in, const TRadek& r)
{
    // Status message, customer code and user are fixed. Only file, id, barcode and status vary
    // between rows.
    TDbStatement st(in.Conn(),
                    QStringLiteral("INSERT INTO kvarn_zasilky (xmlsoubor, dmID, adr_carovy_kod, status_code, "
                                   "status_message, kodzak, uzivatel) VALUES (?, ?, ?, ?, 'Odesláno', "
                                   "'102030', 'demo')"));
    st.Bind(1, r.xml);
    // An empty id is bound as a null QVariant, so the column is NULL rather than an empty string.
    st.Bind(2, r.dm.isEmpty() ? QVariant() : QVariant(r.dm));
    st.Bind(3, r.barcode);
    st.Bind(4, r.status);
    st.Execute();
    // Each item gets one converted file, a.pdf, which an answer's soubory list can refer to.
    TDbStatement f(
        in.Conn(),
        QStringLiteral("INSERT INTO kvarn_soubory (soubor, xmlsoubor, konverze) VALUES ('a.pdf', ?, 1)"));
    f.Bind(1, r.xml);
    f.Execute();
}

// Waits, serving the event loop, until `done` holds or 20 s passed.
template <class F> bool Eventually(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Serving events lets queued signals, such as SyncEvent delivered across threads, reach
        // their slots while `done` is polled. The 5 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Records every SyncEvent as a (task id, stage) pair, in arrival order.
struct TEvents
{
    explicit TEvents(TSynchDataModule& m)
    {
        // The lambda's context object is the module, so the connection ends when the module is
        // destroyed.
        QObject::connect(&m, &TSynchDataModule::SyncEvent, &m,
                         [this](qint64 id, int stage, const QString&) { seen << qMakePair(id, stage); });
    }
    int Count(int stage) const
    {
        int n = 0;
        for (const auto& e : seen)
            n += e.second == stage;
        return n;
    }
    QList<qint64> Tasks(int stage) const
    {
        QList<qint64> out;
        for (const auto& e : seen)
            if (e.second == stage)
                out << e.first;
        // Workers run in parallel and report in any order, so the ids are sorted before they are
        // compared with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    QList<QPair<qint64, int>> seen;
};

class KvarnSync : public kres::test::StandinTest
{
protected:
    // The HTTP defaults are process-wide, so SetUp points them at the standin server's CA and
    // TearDown resets them for the following tests.
    void SetUp() override
    {
        StandinTest::SetUp();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 3, 1});
        in = std::make_unique<TKvarnInstall>();
        // The engine builds its request URL from these two settings, which here lead to the
        // standin server.
        in->dm->dataNastaveni.Url_web = standin.HttpsBase();
        in->dm->dataNastaveni.Url_kvarn_prehled = QStringLiteral("kvarn/prehled");
    }
    void TearDown() override
    {
        // The installation is released first, and only then are the shared HTTP defaults reset.
        in.reset();
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }
    // Items the server knows, accepted 90 minutes ago: the clock has taken them
    // from "0000" to "0010".
    void Seed(const QList<TRadek>& rows)
    {
        // 5400 s = 90 minutes earlier, long enough for the server's clock to have moved each item
        // from "0000" to "0010".
        const QString accepted = QDateTime::currentDateTimeUtc().addSecs(-5400).toString(Qt::ISODate);
        QJsonArray items;
        // An item without an id is known to the server as "DMX" followed by the first six
        // characters of its file name.
        for (const TRadek& r : rows)
            items.append(QJsonObject{
                {"kind", "conversion"},
                {"id", r.dm.isEmpty() ? QStringLiteral("DMX") + r.xml.left(6) : r.dm},
                {"user", "demo"},
                {"file_name", r.xml},
                {"barcode", r.barcode},
                {"posting_number", "RR000000017CZ"},
                {"accepted", accepted},
                {"state", "0000"},
                {"data",
                 QJsonObject{{"pocet_listu", "3"},
                             {"soubory", QJsonArray{QJsonObject{{"name", "a.pdf"}, {"konverze", 1}}}}}}});
        // Seeded in one call; the answer is narrowed to no item.
        ASSERT_FALSE(
            standin.Control(QStringLiteral("items?kind=conversion&id=-"), {{"items", items}}).isEmpty());
    }
    QList<TRadek> Rows(int n)
    {
        QList<TRadek> out;
        // For i = 1 this gives file "240513093001abcdef.xml", id "DM00000001" and barcode "BC1".
        // The file differs between rows only in the two digits.
        for (int i = 1; i <= n; ++i)
            out << TRadek{QStringLiteral("2405130930%1abcdef.xml").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("DM%1").arg(i, 8, 10, QLatin1Char('0')),
                          QStringLiteral("BC%1").arg(i)};
        return out;
    }
    // Counts the status requests the standin server has recorded.
    int StatusRequests() { return standin.Requests(QStringLiteral("conversion-status")).size(); }

    std::unique_ptr<TKvarnInstall> in;
};

} // namespace

TEST_F(KvarnSync, DueItemsAreAskedAboutThreeAtATimeAndWrittenWhole)
{
    QList<TRadek> rows = Rows(4);
    // With no id, this item is expected to be sent with type 1 and to receive its id from the
    // answer.
    rows[3].dm.clear(); // never answered: asked about by its file name
    // A quote in the barcode checks that the request body escapes it (see `quoted` below).
    rows[3].barcode = QStringLiteral("BC\"4");
    for (const TRadek& r : rows)
        Vloz(*in, r);
    Seed(rows);
    // Not due: delivered, synchronised lately, or unknown to the server.
    Vloz(*in, {QStringLiteral("240513093099abcdef.xml"), QStringLiteral("DM99"), QStringLiteral("B99"),
               QStringLiteral("1000")});
    // This item gets status "0010" and a synchronisation one hour ago. The request count below
    // shows that it is not asked about.
    in->Conn().Exec(QStringLiteral(
        "UPDATE kvarn_zasilky SET status_code = '0010', datum_synchronizace = "
        "DATETIME('now', 'localtime', '-1 hours') WHERE xmlsoubor = '240513093099abcdef.xml'"));
    // A 400 ms delay keeps the requests open long enough to overlap, so the server can see the
    // concurrency limit.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-status"), {{"delay_ms", 400}}));

    // No options are given: the module feeds itself from the database and starts at once.
    TSynchDataModule m(*in->dm, in->Sql());
    TEvents ev(m);
    ASSERT_TRUE(Eventually([&] { return ev.Count(ssDone) == 4; })) << ev.seen.size();
    EXPECT_TRUE(Eventually([&] { return m.PassEnded(); }));
    EXPECT_EQ(m.Souhrn().zapsano, 4);
    EXPECT_EQ(m.Souhrn().Celkem(), 4);
    // Only the four seeded items receive task ids 1 to 4; the item that is not due is never
    // queued.
    EXPECT_EQ(ev.Tasks(ssQueued), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(ev.Tasks(ssRunning), (QList<qint64>{1, 2, 3, 4}));
    // The standin server's peak count of simultaneous status requests; it shows that three workers
    // ran in parallel.
    EXPECT_EQ(standin.Control(QStringLiteral("concurrency")).value("conversion-status").toInt(), 3);

    const QJsonArray asked = standin.Requests(QStringLiteral("conversion-status"));
    ASSERT_EQ(asked.size(), 4);
    bool quoted = false;
    for (const QJsonValue& a : asked) {
        const QJsonObject f = a.toObject().value("fields").toObject();
        EXPECT_EQ(f.value("passwd").toString(), "***"); // credentials A
        const QJsonObject z = QJsonDocument::fromJson(f.value("data").toString().toUtf8())
                                  .object()
                                  .value("zasilky")
                                  .toArray()
                                  .first()
                                  .toObject();
        // The barcode must arrive intact after it has been escaped, sent and parsed again by the
        // server.
        quoted = quoted || z.value("adrcar").toString() == "BC\"4";
        // Only the item inserted without an id is asked about by its file name with type 1.
        if (z.value("pxmlsoubor").toString() == rows[3].xml) {
            EXPECT_EQ(z.value("type").toInt(), 1);
        }
    }
    EXPECT_TRUE(quoted);

    for (const TRadek& r : rows) {
        const QVariantMap z = in->Zasilka(r.xml);
        EXPECT_EQ(z.value("status_code").toString(), "0010") << r.xml.toStdString();
        EXPECT_EQ(z.value("status_message").toString(), "Čeká na tisk");
        EXPECT_EQ(z.value("cena_postovne").toDouble(), 23.5);
        EXPECT_FALSE(z.value("datum_synchronizace").isNull());
        // Every row has an id after the pass, including the one that started with NULL.
        EXPECT_FALSE(z.value("dmID").toString().isEmpty());
        // Two history rows per item: the server's "0000" and "0010" states.
        EXPECT_EQ(
            in->Rows(QStringLiteral("SELECT * FROM kvarn_stav WHERE dmID = :d"), {{"d", z.value("dmID")}})
                .size(),
            2);
    }
    // The recently synchronised item keeps the status set before the pass.
    EXPECT_EQ(in->Zasilka(QStringLiteral("240513093099abcdef.xml")).value("status_code").toString(), "0010");
}

TEST_F(KvarnSync, UnknownItemWritesNothingAndEndsWithoutAFinalEvent)
{
    const QList<TRadek> rows = Rows(1);
    // Without Seed the server knows no item, and its answer is read as an unknown item.
    Vloz(*in, rows[0]); // the server was never told about it
    TSynchDataModule m(*in->dm, in->Sql());
    TEvents ev(m);
    // The pass still ends, and says how the item ended.
    ASSERT_TRUE(Eventually([&] { return m.PassEnded(); }));
    EXPECT_EQ(StatusRequests(), 1);
    EXPECT_EQ(m.GetSynchCount(), 0);
    EXPECT_EQ(ev.Count(ssQueued), 1);
    EXPECT_EQ(ev.Count(ssRunning), 1);
    // An unknown item is reported as queued and running, but never as done, failed or cancelled.
    EXPECT_EQ(ev.Count(ssDone) + ev.Count(ssFailed) + ev.Count(ssCanceled), 0);
    const TSyncSouhrn s = m.Souhrn();
    // The summary still counts it, as unchanged, so the total stays 1.
    EXPECT_EQ(s.bezZmeny, 1);
    EXPECT_EQ(s.Celkem(), 1);
    const QVariantMap z = in->Zasilka(rows[0].xml);
    EXPECT_EQ(z.value("status_code").toString(), "10");
    // Nothing is written for it, not even the synchronisation stamp.
    EXPECT_TRUE(z.value("datum_synchronizace").isNull());
}

TEST_F(KvarnSync, CancellingTurnsQueuedTasksIntoCancelledOnesWithoutARequest)
{
    const QList<TRadek> rows = Rows(10);
    for (const TRadek& r : rows)
        Vloz(*in, r);
    Seed(rows);
    // A 1500 ms delay keeps the first three requests open while the cancel request arrives.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-status"), {{"delay_ms", 1500}}));
    TSynchDataModule m(*in->dm, in->Sql());
    TEvents ev(m);
    // The cancel is made only once all three workers are busy, so seven tasks are still queued.
    ASSERT_TRUE(Eventually([&] { return ev.Count(ssRunning) == 3; }));
    m.Controller()->RequestCancel();
    ASSERT_TRUE(Eventually([&] { return m.GetSynchCount() == 0; }));
    // All ten end as cancelled: the seven queued ones and the three whose requests were cut off.
    // No task is reported as done.
    ASSERT_TRUE(Eventually([&] { return ev.Count(ssCanceled) == 10; }));
    EXPECT_EQ(ev.Count(ssRunning), 3);
    EXPECT_EQ(ev.Count(ssDone), 0);
    EXPECT_EQ(m.Souhrn().zruseno, 10);
    // At most the three requests already started ever reach the server; queued tasks are cancelled
    // without one.
    EXPECT_LE(StatusRequests(), 3);
    EXPECT_EQ(in->Row(QStringLiteral(
                          "SELECT count(*) AS n FROM kvarn_zasilky WHERE datum_synchronizace IS NOT NULL"))
                  .value("n")
                  .toInt(),
              0);
}

TEST_F(KvarnSync, MalformedAnswersAndFailingBatchesChangeNothing)
{
    const QList<TRadek> rows = Rows(2);
    for (const TRadek& r : rows)
        Vloz(*in, r);
    // A history row for the second item exists before the pass and must survive the failing batch.
    in->Conn().Exec(
        QStringLiteral("INSERT INTO kvarn_stav (dmID, kvarn_stav) VALUES ('DM00000002', 'stary')"));
    Seed(rows);
    // The first answer is cut off; the second has a state without an item id,
    // which the history table refuses after the item's row was updated.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-status"), {{"malformed", true}, {"times", 1}}));
    TSynchDataModule::TOptions o;
    // One worker and no feeder: tasks run one after another, and only those the test adds.
    o.workers = 1;
    o.feed = false;
    TSynchDataModule m(*in->dm, in->Sql(), o);
    TEvents ev(m);
    // The last argument is passed on as the task type; 2 is used here for an item that already has
    // an id.
    m.AddSynchronizeData(rows[0].dm, rows[0].barcode, rows[0].xml, "10", 2);
    ASSERT_TRUE(Eventually([&] { return ev.Count(ssFailed) == 1 && m.GetSynchCount() == 0; }));

    // dmID is empty, so the batch sets the item's id to NULL and inserts a history row with a NULL
    // id. The table refuses that row, and the whole batch has to roll back.
    const QByteArray bad =
        QStringLiteral(
            R"({"datove_zpravy":{"zasilky":[[{"0":{"type":"1","dmID":"","adrcar":"BC2","pxmlsoubor":"%1",)"
            R"("podaci_cislo":"RR1","stav_kod":"0100","stav_popis":"x","stav_detail":"","stav_datum":"",)"
            R"("cena_postovne":"1","cena_sluzby":"1","odeslano":"","stavy":[[{"stav_datum":"","kvarn_stav":"0100",)"
            R"("stav_detail":"","stav_popis":"x"}]]}}]]}})")
            .arg(rows[1].xml)
            .toUtf8();
    ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-status"),
                                {{"body", QString::fromUtf8(bad)}, {"content_type", "application/json"}}));
    // Type 1 with no id: this item is asked about by its file name.
    m.AddSynchronizeData(QString(), rows[1].barcode, rows[1].xml, "10", 1);
    ASSERT_TRUE(Eventually([&] { return ev.Count(ssFailed) == 2 && m.GetSynchCount() == 0; }));
    for (const TRadek& r : rows) {
        const QVariantMap z = in->Zasilka(r.xml);
        // Both items keep their status, id and missing stamp, so neither batch left a partial
        // write.
        EXPECT_EQ(z.value("status_code").toString(), "10");
        EXPECT_EQ(z.value("dmID").toString(), r.dm);
        EXPECT_TRUE(z.value("datum_synchronizace").isNull());
    }
    // Still only the one history row inserted before the pass.
    EXPECT_EQ(in->Pocet("kvarn_stav"), 1);
    EXPECT_EQ(m.Souhrn().chyb, 2);
    EXPECT_EQ(m.Souhrn().Celkem(), 2);
    bool logged = false;
    // The refusal by the NOT NULL constraint must appear in the SQL log.
    for (const QString& l : in->SqlLogLines())
        logged = logged || l.contains(QStringLiteral("NOT NULL"));
    EXPECT_TRUE(logged);
}

// Answers made up in the test: values no server should send, written through
// the real writer on the installation database.
TEST_F(KvarnSync, HostileAnswerChangesOnlyItsOwnRow)
{
    const QList<TRadek> rows = Rows(2);
    for (const TRadek& r : rows)
        Vloz(*in, r);
    // Quotes, a statement terminator, a comment marker and an embedded NUL character in one value.
    const QString hostile =
        QStringLiteral("x'); DELETE FROM kvarn_zasilky; --") + QChar(0) + QStringLiteral("\";");
    TSynchDataModule::TOptions o;
    o.feed = false;
    // Replaces the network request: the answer is written straight into the output buffer, and the
    // answer's id, barcode and file are taken from the task.
    o.request = [&](const TSyncTaskData& t, QBuffer& out, const std::atomic<int>&, QString&) {
        QJsonObject item{
            {"type", "2"},
            {"dmID", t.P1},
            {"adrcar", t.P2},
            {"pxmlsoubor", t.P3},
            {"podaci_cislo", "RR1"},
            {"stav_kod", hostile},
            {"stav_popis", hostile},
            {"stav_detail", "--"},
            {"stav_datum", ""},
            {"cena_postovne", "1;2"},
            {"cena_sluzby", "0"},
            {"odeslano", ""},
            {"stavy", QJsonArray{QJsonArray{QJsonObject{{"stav_datum", ""},
                                                        {"kvarn_stav", hostile},
                                                        {"stav_detail", hostile},
                                                        {"stav_popis", "'"}}}}},
            {"soubory", QJsonArray{QJsonArray{QJsonObject{
                            {"a.pdf' OR '1'='1", QJsonObject{{"konverze", "1"},
                                                             {"datum_konverze", ""},
                                                             {"poradove_cislo_dolozky", hostile}}}}}}}};
        // Task 2 was asked about row 0's file, but its answer names row 1's file with an injected
        // condition. The mismatch with the task makes the parser refuse it.
        if (t.TaskId == 2)
            item.insert("pxmlsoubor", rows[1].xml + QStringLiteral("' OR '1'='1"));
        // QBuffer::setData does nothing while the buffer is open, so it is closed first and
        // reopened read-only for the parser.
        out.close();
        out.setData(
            QJsonDocument(QJsonObject{{"datove_zpravy", QJsonArray{QJsonArray{QJsonObject{{"k", item}}}}}})
                .toJson());
        out.open(QIODevice::ReadOnly);
        return true;
    };
    TSynchDataModule m(*in->dm, in->Sql(), o);
    TEvents ev(m);
    ASSERT_EQ(m.AddSynchronizeData(rows[0].dm, rows[0].barcode, rows[0].xml, "10", 2), 1);
    // The returned value is the new task id. This task uses row 1's id with row 0's file.
    ASSERT_EQ(m.AddSynchronizeData(rows[1].dm, rows[1].barcode, rows[0].xml, "10", 2), 2); // asked as row 0
    ASSERT_TRUE(
        Eventually([&] { return ev.Count(ssDone) + ev.Count(ssFailed) == 2 && m.GetSynchCount() == 0; }));

    // The hostile text is expected to be stored without its NUL character.
    QString stored = hostile;
    stored.remove(QChar(0));
    const QVariantMap a = in->Zasilka(rows[0].xml);
    EXPECT_EQ(a.value("status_code").toString(), stored);
    // The detail "--" is appended in parentheses, as plain text.
    EXPECT_EQ(a.value("status_message").toString(), stored + QStringLiteral(" (--)"));
    // "1;2" is not a number, so the price is NULL.
    EXPECT_TRUE(a.value("cena_postovne").isNull());
    // Both rows still exist, so none of the injected DELETE text ran.
    EXPECT_EQ(in->Pocet("kvarn_zasilky"), 2);
    const QVariantMap b = in->Zasilka(rows[1].xml);
    EXPECT_EQ(b.value("status_code").toString(), "10");
    EXPECT_TRUE(b.value("datum_synchronizace").isNull());
    // Task 1 wrote exactly its one history row.
    EXPECT_EQ(
        in->Rows(QStringLiteral("SELECT * FROM kvarn_stav WHERE dmID = :d"), {{"d", rows[0].dm}}).size(), 1);
    // The file name with a quote and an OR condition matches no file row, so no row receives the
    // hostile value.
    EXPECT_EQ(in->Rows(QStringLiteral("SELECT * FROM kvarn_soubory WHERE poradove_cislo_dolozky IS NOT NULL"))
                  .size(),
              0);
    EXPECT_EQ(ev.Count(ssDone), 1);
    EXPECT_EQ(ev.Count(ssFailed), 1);
}

TEST_F(KvarnSync, StoppingGivesUpWaitingOnceTheTimeIsOver)
{
    std::atomic<int> running{0};
    std::atomic<int> ended{0};
    TSynchDataModule::TOptions o;
    o.feed = false;
    // After a stop, each worker that is still busy is waited for a bounded time only.
    o.stopTimeoutMs = 300;
    // A request that does not listen to the cancel flag.
    o.request = [&](const TSyncTaskData& t, QBuffer&, const std::atomic<int>&, QString& msg) {
        ++running;
        // Task 1 takes 1.5 s and the others 3 s, and all of them ignore the cancel flag passed in.
        QThread::msleep(t.TaskId == 1 ? 1500 : 3000);
        msg = QStringLiteral("pomalu");
        ++ended;
        return false;
    };
    auto m = std::make_unique<TSynchDataModule>(*in->dm, in->Sql(), o);
    for (int i = 0; i < 3; ++i)
        m->AddSynchronizeData(QStringLiteral("DM%1").arg(i), QString(), QStringLiteral("x%1.xml").arg(i),
                              "10", 2);
    // The timing below starts only once all three requests are running.
    ASSERT_TRUE(Eventually([&] { return running.load() == 3; }));
    QElapsedTimer t;
    t.start();
    m->StopAllSynch(); // waits for the first worker it is waiting for, then gives up
    const int endedAtStop = ended.load();
    // The stop cannot return before at least one second of waiting.
    EXPECT_GE(t.elapsed(), 1000);
    // It gave up with requests still running, unless the worker it waited for first (which one takes
    // which task is the scheduler's choice) held a slow request, so the others ended meanwhile.
    EXPECT_TRUE(endedAtStop < 3 || t.elapsed() >= 2900) << endedAtStop << " " << t.elapsed();
    // After StopAllSynch no task is accepted; 0 means nothing was queued.
    EXPECT_EQ(m->AddSynchronizeData("DM9", "", "y.xml", "10", 2), 0);
    // Destroying the module joins the threads that are still running, so the lambdas do not
    // outlive `running`, `ended` or `in`.
    m.reset(); // the threads left running are waited for here
}

TEST_F(KvarnSync, CustomerOfTypeThreeGetsNoEngine)
{
    // Customer type "3" gets no engine: there is no controller, no queue and no requests.
    in->dm->dataApl.Typzak = QStringLiteral("3");
    Vloz(*in, Rows(1)[0]);
    TSynchDataModule m(*in->dm, in->Sql());
    EXPECT_EQ(m.Controller(), nullptr);
    EXPECT_EQ(m.GetSynchCount(), 0);
    EXPECT_FALSE(m.IsSynchronizing());
    EXPECT_EQ(m.AddSynchronizeData("DM1", "B", "x.xml", "10", 2), 0);
    // Waits a while to show that no request appears later either.
    QThread::msleep(200);
    EXPECT_EQ(StatusRequests(), 0);
}

TEST_F(KvarnSync, FeederWaitsForRoomWhenMoreItemsAreDueThanTheQueueHolds)
{
    // 100 more due items than the controller's queue holds, so the feeder has to wait for room.
    constexpr int kPolozek = TSyncController::kQueueDepth + 100;
    {
        // All inserts go into one transaction with a single commit.
        TDbTransaction tx(in->Conn());
        for (int i = 0; i < kPolozek; ++i)
            Vloz(*in,
                 {QStringLiteral("2405130930%1.xml").arg(i, 8, 10, QLatin1Char('0')),
                  QStringLiteral("DM%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("BC%1").arg(i)});
        tx.Commit();
    }
    std::atomic<int> asked{0};
    TSynchDataModule::TOptions o;
    // Every answer has stav_kod "-1", so each item is read as unknown and written without changes.
    o.request = [&](const TSyncTaskData& t, QBuffer& out, const std::atomic<int>&, QString&) {
        // The first answers keep the queue full far longer than a push waits.
        if (asked.fetch_add(1) < 3)
            QThread::msleep(1500);
        out.close();
        out.setData(QJsonDocument(QJsonObject{{"datove_zpravy",
                                               QJsonObject{{"zasilky",
                                                            QJsonArray{QJsonArray{QJsonObject{
                                                                {"0", QJsonObject{{"type", 2},
                                                                                  {"dmID", t.P1},
                                                                                  {"adrcar", t.P2},
                                                                                  {"stav_kod", "-1"}}}}}}}}}})
                        .toJson());
        out.open(QIODevice::ReadOnly);
        return true;
    };
    TSynchDataModule m(*in->dm, in->Sql(), o);
    // Up to a minute: every item must be asked about once and the queue must drain.
    EXPECT_TRUE(Eventually([&] { return asked.load() == kPolozek && m.GetSynchCount() == 0; }, 60000))
        << asked.load() << " of " << kPolozek << " asked about";
}

// The synchronising process of the kill test: runs the engine on the
// installation under KRES_SYNC_ROOT until every due item is done.
TEST(KvarnSyncKillChild, SynchroniseTheDueItems)
{
    const QString root = qEnvironmentVariable("KRES_SYNC_ROOT");
    // Without this variable the test does nothing; it runs only as the child process started
    // below.
    if (root.isEmpty())
        GTEST_SKIP() << "only as the child of the kill test";
    // All folders lie under the parent's installation directory, so the child opens the same
    // database files.
    TPlatformFolders f;
    f.appDir = root + QStringLiteral("/app/");
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = root + QStringLiteral("/roaming/");
    f.localAppData = root + QStringLiteral("/local/");
    f.commonAppData = root + QStringLiteral("/common/");
    TDatModule d(f);
    TSqlDataModule sql(d);
    d.dataApl.User = QStringLiteral("demo");
    d.dataApl.Passwd = QStringLiteral("demo");
    d.dataNastaveni.Url_web = qEnvironmentVariable("KRES_SYNC_WEB");
    d.dataNastaveni.Url_kvarn_prehled = QStringLiteral("kvarn/prehled");
    TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
    TSynchDataModule m(d, sql);
    QThread::msleep(2000); // the feeder has queued by then
    // Up to ten minutes for the due items to drain. The parent normally kills the process long
    // before that.
    EXPECT_TRUE(Eventually([&] { return m.GetSynchCount() == 0; }, 600000));
}

TEST_F(KvarnSync, KilledDuringTenThousandItemsEachItemIsWrittenWholeOrNotAtAll)
{
#if defined(__SANITIZE_THREAD__)
    // What a kill leaves in the database is no matter of threads, and under the
    // thread sanitizer 10,000 items take minutes; the engine's threads are
    // checked by the other cases.
    GTEST_SKIP() << "left to the builds without the thread sanitizer";
#endif
    constexpr int kPolozek = 10000;
    QList<TRadek> rows;
    {
        // All 10,000 rows go into one transaction with a single commit.
        TDbTransaction tx(in->Conn());
        for (int i = 0; i < kPolozek; ++i) {
            rows << TRadek{QStringLiteral("2405130930%1.xml").arg(i, 8, 10, QLatin1Char('0')),
                           QStringLiteral("DM%1").arg(i, 8, 10, QLatin1Char('0')),
                           QStringLiteral("BC%1").arg(i)};
            Vloz(*in, rows.last());
        }
        tx.Commit();
    }
    // The server moves every item to "0010" with two states, which is the full written form
    // checked below.
    Seed(rows);
    // Counts the rows a committed batch has stamped; it reads from the parent's own connection.
    auto zapsano = [&] {
        return in
            ->Row(QStringLiteral(
                "SELECT count(*) AS n FROM kvarn_zasilky WHERE datum_synchronizace IS NOT NULL"))
            .value("n")
            .toInt();
    };

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child opens the same installation directory and reaches the same standin server.
    env.insert(QStringLiteral("KRES_SYNC_ROOT"), in->dir.path());
    env.insert(QStringLiteral("KRES_SYNC_WEB"), standin.HttpsBase());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child is this test binary, filtered to run only KvarnSyncKillChild.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KvarnSyncKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // Waits for 300 written items, so the kill lands while batches are still being written.
    ASSERT_TRUE(Eventually([&] { return zapsano() >= 300; }, 120000));
    child.kill(); // SIGKILL, with batches being written
    ASSERT_TRUE(child.waitForFinished());
    // A crash exit confirms that the process was killed and did not end normally.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Read afresh from the files the killed process left.
    in->db.reset();
    in->Open();
    // SQLite's integrity check must report "ok" after the kill.
    EXPECT_EQ(in->Row(QStringLiteral("PRAGMA integrity_check")).values().value(0).toString(), "ok");
    const int whole = zapsano();
    EXPECT_GE(whole, 300);
    // If every item had been written, the kill would have hit no batch and the test would prove
    // nothing.
    EXPECT_LT(whole, kPolozek) << "the run ended before the kill";
    // Updated whole: state, prices, stamp and both history rows; untouched:
    // as sent, with no history.
    const QVariantMap mixed = in->Row(
        QStringLiteral("SELECT count(*) AS n FROM kvarn_zasilky z WHERE NOT ("
                       "(status_code = '0010' AND status_message = 'Čeká na tisk' AND cena_postovne = 23.5 "
                       "AND datum_synchronizace IS NOT NULL AND (SELECT count(*) FROM kvarn_stav s WHERE "
                       "s.dmID = z.dmID) = 2) "
                       "OR (status_code = '10' AND status_message = 'Odesláno' AND cena_postovne IS NULL "
                       "AND datum_synchronizace IS NULL AND (SELECT count(*) FROM kvarn_stav s WHERE s.dmID "
                       "= z.dmID) = 0))"));
    EXPECT_EQ(mixed.value("n").toInt(), 0);
    EXPECT_EQ(in->Pocet("kvarn_zasilky"), kPolozek);
    // Each written item has exactly two history rows, and no other item has any.
    EXPECT_EQ(in->Pocet("kvarn_stav"), 2 * whole);
}
