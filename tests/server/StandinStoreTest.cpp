// The stand-in's item store through its control endpoint: seeding, the
// clock, ladders, and the data folder that keeps them across restarts.
#include "tests/server/support/StandinProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using kres::test::TStandinProcess;

namespace {

// Returns the first entry of the answer's "items" array whose "id" equals `id`. It gives an empty
// object when none matches or the array is missing, so chained lookups on it yield empty strings
// instead of crashing.
QJsonObject Item(const QJsonObject& answer, const QString& id)
{
    for (const QJsonValue& v : answer.value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("id")).toString() == id)
            return v.toObject();
    return {};
}

// Asks for one kind through a query string and reads the nested "state" → "code". A refused call
// or a missing item gives an empty string, which fails the comparison.
QString StateOf(const TStandinProcess& standin, const QString& kind, const QString& id)
{
    return Item(standin.Control(QStringLiteral("items?kind=") + kind), id)
        .value(QStringLiteral("state"))
        .toObject()
        .value(QStringLiteral("code"))
        .toString();
}

} // namespace

TEST(StandinStore, SeededItemsAdvanceOnTheClockAndOutliveARestart)
{
    // The store lives in this temporary folder. Passing the same `args` to both starts is what
    // lets the second process read what the first wrote.
    QTemporaryDir data;
    const QStringList args{QStringLiteral("--data-dir"), data.path()};
    TStandinProcess standin;
    ASSERT_TRUE(standin.Start(args)) << standin.Output().toStdString();

    // Setting the clock freezes it at 08:00:00Z, as the "frozen" flag checks. From then on it
    // moves only by explicit advances, so ladder steps happen exactly when the test says.
    const QJsonObject clock = standin.Control(
        QStringLiteral("clock"), {{QStringLiteral("set"), QStringLiteral("2024-05-13T08:00:00Z")}});
    EXPECT_EQ(clock.value(QStringLiteral("now")).toString(), QStringLiteral("2024-05-13T08:00:00.000Z"));
    EXPECT_TRUE(clock.value(QStringLiteral("frozen")).toBool());
    // Two steps: "0000" at once, then "0100" 600 seconds later. The answer echoes both back.
    const QJsonObject ladder{
        {QStringLiteral("kind"), QStringLiteral("conversion")},
        {QStringLiteral("ladder"),
         QJsonArray{QJsonObject{{"code", "0000"}, {"text", "Přijato"}, {"flags", QJsonArray{"cancellable"}}},
                    QJsonObject{{"code", "0100"}, {"text", "Zkonvertováno"}, {"after", 600}}}}};
    ASSERT_EQ(
        standin.Control(QStringLiteral("ladder"), ladder).value(QStringLiteral("ladder")).toArray().size(),
        2);

    // The letter gets an explicit state; the conversion gets none and so starts at its ladder's
    // first code, "0000".
    const QJsonObject seeded = standin.Control(
        QStringLiteral("items"),
        {{QStringLiteral("items"),
          QJsonArray{QJsonObject{{"kind", "letter"},
                                 {"id", "K100"},
                                 {"user", "demo"},
                                 {"state", "20"},
                                 {"posting_number", "RR123456785CZ"},
                                 {"price", "150,00 Kč"}},
                     QJsonObject{{"kind", "conversion"}, {"id", "DM1"}, {"file_name", "kvarn_1.xml"}}}}});
    EXPECT_EQ(Item(seeded, QStringLiteral("K100")).value(QStringLiteral("posting_number")).toString(),
              QStringLiteral("RR123456785CZ"));
    EXPECT_EQ(StateOf(standin, QStringLiteral("letter"), QStringLiteral("K100")), QStringLiteral("20"));
    EXPECT_EQ(StateOf(standin, QStringLiteral("conversion"), QStringLiteral("DM1")), QStringLiteral("0000"));

    // 600 s takes the clock to 08:10:00, exactly the conversion's "after", so DM1 reaches "0100"
    // while the letter still reads "20".
    standin.Control(QStringLiteral("clock"), {{QStringLiteral("advance"), 600}});
    EXPECT_EQ(StateOf(standin, QStringLiteral("conversion"), QStringLiteral("DM1")), QStringLiteral("0100"));
    EXPECT_EQ(StateOf(standin, QStringLiteral("letter"), QStringLiteral("K100")), QStringLiteral("20"));

    // Bad seeds and steps change nothing.
    EXPECT_TRUE(
        standin
            .Control(QStringLiteral("items"),
                     {{QStringLiteral("items"), QJsonArray{QJsonObject{{"kind", "balik"}, {"id", "X"}}}}})
            .isEmpty());
    // A negative advance is refused. With the unknown kind above, the count below shows that
    // refused calls leave the store at its two items.
    EXPECT_TRUE(standin.Control(QStringLiteral("clock"), {{QStringLiteral("advance"), -60}}).isEmpty());
    EXPECT_EQ(standin.Control(QStringLiteral("items")).value(QStringLiteral("items")).toArray().size(), 2);

    standin.Stop();
    ASSERT_TRUE(standin.Start(args)) << standin.Output().toStdString();
    // After the restart the clock comes back frozen at 08:10:00. DM1's history holds both states,
    // the second stamped at the moment of the advance.
    const QJsonObject after = standin.Control(QStringLiteral("items?kind=conversion&id=DM1"));
    EXPECT_EQ(after.value(QStringLiteral("now")).toString(), QStringLiteral("2024-05-13T08:10:00.000Z"))
        << "the frozen clock stays where it was";
    const QJsonObject dm1 = Item(after, QStringLiteral("DM1"));
    EXPECT_EQ(dm1.value(QStringLiteral("file_name")).toString(), QStringLiteral("kvarn_1.xml"));
    const QJsonArray history = dm1.value(QStringLiteral("history")).toArray();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(1).toObject().value(QStringLiteral("at")).toString(),
              QStringLiteral("2024-05-13T08:10:00.000Z"));
    // 4 × 3600 = 14400 s takes the clock to 12:10:00. K100 reaches "30" only if its kind's ladder
    // still runs after the reload.
    standin.Control(QStringLiteral("clock"), {{QStringLiteral("advance"), 4 * 3600}});
    EXPECT_EQ(StateOf(standin, QStringLiteral("letter"), QStringLiteral("K100")), QStringLiteral("30"))
        << "the letter ladder goes on after the restart";
    EXPECT_EQ(Item(standin.Control(QStringLiteral("items?kind=letter")), QStringLiteral("K100"))
                  .value(QStringLiteral("price"))
                  .toString(),
              QStringLiteral("150,00 Kč"));
}

// A store.json cut off inside the items array must make the start fail, with the file named in the
// output.
TEST(StandinStore, BrokenStoreStopsTheStart)
{
    QTemporaryDir data;
    QFile f(data.filePath(QStringLiteral("store.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"version\": 1, \"items\": [");
    f.close();
    TStandinProcess standin;
    EXPECT_FALSE(standin.Start({QStringLiteral("--data-dir"), data.path()}));
    EXPECT_TRUE(standin.Output().contains(QStringLiteral("store.json"))) << standin.Output().toStdString();
}
