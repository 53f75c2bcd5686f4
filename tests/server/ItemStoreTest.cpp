// The stand-in's item store, clock and answer layout, driven in-process.
#include "tools/standin/ItemStore.h"
#include "tests/support/TestSupport.h"
#include "tools/standin/AnswerFormat.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace {

// Fixed UTC start for every store clock in this file; each due time below is counted in seconds
// from it.
const QDateTime kT0 = QDateTime(QDate(2024, 5, 13), QTime(8, 0), Qt::UTC);

// Gathers the state codes in history order, so a test can compare the whole path an item took in
// one assertion.
QStringList Codes(const TItem& item)
{
    QStringList out;
    for (const TItemState& s : item.history)
        out << s.code;
    return out;
}

// Builds the least an item needs before it is put: a kind, an id and the user "demo"; the store
// fills in the accepted time and the first state.
TItem NewItem(TItemKind kind, const QString& id)
{
    TItem item;
    item.kind = kind;
    item.id = id;
    item.user = QStringLiteral("demo");
    return item;
}

} // namespace

TEST(ItemStore, LadderAdvancesOnTheClockAtTheDueTimes)
{
    TItemStore store;
    // The clock must be set before any Put, since the first state and the accepted time are
    // stamped with it.
    ASSERT_TRUE(store.SetNow(kT0));
    ASSERT_TRUE(store.Put(NewItem(TItemKind::Conversion, QStringLiteral("DM1"))));
    TItem item = *store.Find(TItemKind::Conversion, QStringLiteral("DM1"));
    EXPECT_EQ(Codes(item), QStringList{QStringLiteral("0000")});
    // A new item counts as accepted at the store's current time, kT0 here.
    EXPECT_EQ(item.accepted, kT0);
    // The flags an item has come from the state it is in; a fresh conversion in 0000 can be
    // cancelled.
    EXPECT_TRUE(item.Has(QStringLiteral("cancellable")));

    // 3599 s is one second short of the first rung's one-hour delay, so the state must not move
    // yet.
    ASSERT_TRUE(store.Advance(3599));
    EXPECT_EQ(store.Find(TItemKind::Conversion, QStringLiteral("DM1"))->StateCode(), QStringLiteral("0000"));
    ASSERT_TRUE(store.Advance(1));
    // The extra second brings the clock to exactly kT0 + 3600, the first rung's due time, so a
    // rung falls due at its due time and not only after it.
    EXPECT_EQ(store.Find(TItemKind::Conversion, QStringLiteral("DM1"))->StateCode(), QStringLiteral("0010"));

    // A long step takes every rung that fell due, each stamped when it did,
    // not when the clock was moved.
    ASSERT_TRUE(store.Advance(30 * 24 * 3600));
    // One Advance of 30 days must apply all four remaining rungs in order, not just the next one.
    item = *store.Find(TItemKind::Conversion, QStringLiteral("DM1"));
    EXPECT_EQ(Codes(item),
              (QStringList{QStringLiteral("0000"), QStringLiteral("0010"), QStringLiteral("0100"),
                           QStringLiteral("0091"), QStringLiteral("1000")}));
    // Rung delays add up from the previous rung's due time: 0010 at +1 h, then 0100 four hours
    // later at +5 h.
    EXPECT_EQ(item.history.at(2).at, kT0.addSecs(3600 + 4 * 3600));
    // 0091 comes 24 h after 0100 and 1000 another 48 h later, so 3600 + 14400 + 86400 + 172800 =
    // 277200 s, 77 hours after kT0.
    EXPECT_EQ(item.history.at(4).at, kT0.addSecs(3600 + 4 * 3600 + 24 * 3600 + 48 * 3600));
    // The last rung leaves nothing pending, and the final state carries the scan flag.
    EXPECT_TRUE(item.pending.isEmpty());
    EXPECT_TRUE(item.Has(QStringLiteral("scan")));
}

TEST(ItemStore, RequestRungsWaitAndCancellationStopsTheLadder)
{
    TItemStore store;
    ASSERT_TRUE(store.SetNow(kT0));
    ASSERT_TRUE(store.Put(NewItem(TItemKind::Hybrid, QStringLiteral("h1"))));
    ASSERT_TRUE(store.Advance(30 * 24 * 3600));
    // However far the clock moves, a hybrid order waits in state 10 because its next rung is taken
    // only by Step.
    EXPECT_EQ(store.Find(TItemKind::Hybrid, QStringLiteral("h1"))->StateCode(), QStringLiteral("10"))
        << "closing the order is a request's step, not the clock's";
    // Step takes the waiting rung at once and stamps it with the store's current time, not with a
    // due time.
    ASSERT_TRUE(store.Step(TItemKind::Hybrid, QStringLiteral("h1")));
    TItem order = *store.Find(TItemKind::Hybrid, QStringLiteral("h1"));
    EXPECT_EQ(order.StateCode(), QStringLiteral("20"));
    EXPECT_EQ(order.history.last().at, store.Now());
    // After the request's rung, the clock rungs resume; the next one falls due within the hour.
    ASSERT_TRUE(store.Advance(3600));
    EXPECT_EQ(store.Find(TItemKind::Hybrid, QStringLiteral("h1"))->StateCode(), QStringLiteral("30"));

    ASSERT_TRUE(store.Put(NewItem(TItemKind::Letter, QStringLiteral("K1"))));
    // Cancel appends the given state and ends the ladder, so no later rung is applied however far
    // the clock runs.
    ASSERT_TRUE(store.Cancel(TItemKind::Letter, QStringLiteral("K1"),
                             TItemState{QStringLiteral("storno"), QStringLiteral("Stornováno"), {}, {}, {}}));
    ASSERT_TRUE(store.Advance(30 * 24 * 3600));
    const TItem letter = *store.Find(TItemKind::Letter, QStringLiteral("K1"));
    EXPECT_TRUE(letter.cancelled);
    // Only the first rung and the cancel state are recorded; nothing from the ladder follows the
    // cancellation.
    EXPECT_EQ(Codes(letter), (QStringList{QStringLiteral("10"), QStringLiteral("storno")}));
    // Step is refused on a cancelled item.
    EXPECT_FALSE(store.Step(TItemKind::Letter, QStringLiteral("K1")));

    // Put accepted K1 earlier; Add fails because an item of that kind and id already exists.
    EXPECT_FALSE(store.Add(NewItem(TItemKind::Letter, QStringLiteral("K1")))) << "the id is taken";
    // An empty id is refused.
    EXPECT_FALSE(store.Put(NewItem(TItemKind::Letter, QString())));
    // K1 exists only as a letter, so Update on a conversion K1 finds nothing and reports false.
    EXPECT_FALSE(store.Update(TItemKind::Conversion, QStringLiteral("K1"), [](TItem&) {}))
        << "ids are per kind";
}

TEST(ItemStore, SeedStartsAtANamedStateOfTheLadder)
{
    TItemStore store;
    ASSERT_TRUE(store.SetNow(kT0));
    QString error;
    // A seed names its starting state; the rungs before it are skipped, not added to history.
    ASSERT_TRUE(store.PutJson(QJsonObject{{"kind", "letter"},
                                          {"id", "K7"},
                                          {"state", "30"},
                                          {"posting_number", "RR000000080CZ"},
                                          {"data", QJsonObject{{"soubor", "a.xml"}}}},
                              error))
        << error.toStdString();
    const TItem item = *store.Find(TItemKind::Letter, QStringLiteral("K7"));
    EXPECT_EQ(Codes(item), QStringList{QStringLiteral("30")});
    // The receipt flag comes with state 30 itself, without the earlier rungs having run.
    EXPECT_TRUE(item.Has(QStringLiteral("receipt")));
    // Only the rungs after the named state stay pending, here the single rung 40.
    ASSERT_EQ(item.pending.size(), 1);
    EXPECT_EQ(item.pending.first().code, QStringLiteral("40"));
    EXPECT_EQ(item.data.value(QStringLiteral("soubor")).toString(), QStringLiteral("a.xml"));

    // A state that is not on the kind's ladder is refused, and the error names it.
    EXPECT_FALSE(store.PutJson(QJsonObject{{"kind", "letter"}, {"id", "K8"}, {"state", "99"}}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("99"))) << error.toStdString();
    // An unknown kind is refused too.
    EXPECT_FALSE(store.PutJson(QJsonObject{{"kind", "parcel"}, {"id", "K9"}}, error));
    // The failed seed for K8 left nothing behind.
    EXPECT_FALSE(store.Find(TItemKind::Letter, QStringLiteral("K8")).has_value());
}

TEST(ItemStore, ManySeedsGoInTogetherOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    TItemStore store(path);
    ASSERT_TRUE(store.SetNow(kT0));
    auto seed = [](int i) {
        return QJsonObject{{"kind", "conversion"},
                           {"id", QStringLiteral("DM%1").arg(i)},
                           {"state", "0000"},
                           {"accepted", kT0.toString(Qt::ISODate)}};
    };
    QJsonArray items;
    // 3000 seeds make the all-or-nothing check cover a batch much larger than one item.
    for (int i = 0; i < 3000; ++i)
        items.append(seed(i));

    QJsonArray broken = items;
    // The one bad seed sits far into the array, so items before it must also be dropped.
    broken.replace(1700, QJsonObject{{"kind", "conversion"}, {"id", "DMX"}, {"state", "99"}});
    QString error;
    EXPECT_FALSE(store.PutJsonAll(broken, error));
    // The error starts with the index of the bad seed.
    EXPECT_TRUE(error.startsWith(QStringLiteral("item 1700"))) << error.toStdString();
    // Nothing from the broken batch was kept.
    EXPECT_TRUE(store.List().isEmpty());

    ASSERT_TRUE(store.PutJsonAll(items, error)) << error.toStdString();
    // One hour past kT0 takes every seeded conversion from 0000 to 0010.
    ASSERT_TRUE(store.Advance(3600));
    {
        // A second store on the same file reads what the first one wrote, including the step taken
        // by Advance.
        TItemStore again(path);
        ASSERT_TRUE(again.Load(error)) << error.toStdString();
        const QList<TItem> read = again.List(TItemKind::Conversion);
        ASSERT_EQ(read.size(), 3000);
        for (const TItem& item : read)
            ASSERT_EQ(Codes(item), (QStringList{QStringLiteral("0000"), QStringLiteral("0010")}))
                << item.id.toStdString();
    }

    // An item put after a read that found nothing due is still moved on at
    // once when its rungs are already due.
    ASSERT_TRUE(
        store.PutJsonAll(QJsonArray{QJsonObject{{"kind", "conversion"},
                                                {"id", "DM-late"},
                                                {"state", "0000"},
                                                {"accepted", kT0.addSecs(-3 * 3600).toString(Qt::ISODate)}}},
                         error));
    // Accepted three hours before kT0, its 0010 fell due at kT0 - 2 h and is taken at once; 0100
    // falls due at kT0 + 2 h, still ahead of the clock at kT0 + 1 h.
    EXPECT_EQ(store.Find(TItemKind::Conversion, QStringLiteral("DM-late"))->StateCode(),
              QStringLiteral("0010"));
    // Update runs the callback on the stored item, then takes any rung already due; the prepended
    // rung has delay 0, so it is taken at once.
    ASSERT_TRUE(store.Update(TItemKind::Conversion, QStringLiteral("DM7"), [](TItem& item) {
        item.pending.prepend(TRung{QStringLiteral("0011"), QStringLiteral("x"), {}, 0, {}});
    }));
    EXPECT_EQ(store.Find(TItemKind::Conversion, QStringLiteral("DM7"))->StateCode(), QStringLiteral("0011"));
}

TEST(ItemStore, EverythingSurvivesARestartAndABrokenFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    QJsonObject before;
    {
        TItemStore store(path);
        QString error;
        // A missing file loads as an empty store and is not an error.
        ASSERT_TRUE(store.Load(error)) << "no file yet is an empty store";
        ASSERT_TRUE(store.SetNow(kT0));
        // Replaces the letter ladder with two rungs: A right away, B 60 s later.
        ASSERT_TRUE(store.SetLadder(TItemKind::Letter,
                                    {TRung{QStringLiteral("A"), QStringLiteral("a"), {}, 0, {}},
                                     TRung{QStringLiteral("B"), QStringLiteral("b"), {}, 60, {}}}));
        TItem letter = NewItem(TItemKind::Letter, QStringLiteral("K1"));
        letter.postingNumber = QStringLiteral("RR473124829CZ");
        letter.price = QStringLiteral("150,00 Kč");
        letter.data.insert(QStringLiteral("soubory"), QJsonArray{QStringLiteral("x.pdf")});
        ASSERT_TRUE(store.Put(letter));
        // Next counts per name, starting at 1; the counter is saved with the store.
        EXPECT_EQ(store.Next(QStringLiteral("letter")), 1);
        EXPECT_EQ(store.Next(QStringLiteral("letter")), 2);
        before = store.ToJson();
    }
    {
        TItemStore again(path);
        QString error;
        ASSERT_TRUE(again.Load(error)) << error.toStdString();
        // After reloading, the JSON form is the same as before: items, ladder, clock and counters.
        EXPECT_EQ(again.ToJson(), before);
        EXPECT_EQ(again.Now(), kT0);
        // The counter continues from 2 after the restart.
        EXPECT_EQ(again.Next(QStringLiteral("letter")), 3);
        // The reloaded custom ladder still applies: B falls due 60 s after A.
        ASSERT_TRUE(again.Advance(60));
        EXPECT_EQ(again.Find(TItemKind::Letter, QStringLiteral("K1"))->StateCode(), QStringLiteral("B"));
    }
    // A truncated document, an array at the top, a document with no items and an unknown item kind
    // must each fail to load with an error text.
    for (const QByteArray& broken :
         {QByteArray("{\"version\": 1, \"items\": [{\"kind\": \"letter\""), QByteArray("[]"),
          QByteArray("{\"version\": 2}"),
          QByteArray("{\"version\": 1, \"items\": [{\"kind\": \"x\", \"id\": \"1\"}]}")}) {
        SCOPED_TRACE(broken.toStdString());
        // Each broken case overwrites the file written above before a new store reads it.
        ASSERT_TRUE(kres::test::WriteFile(path, broken));
        TItemStore store(path);
        QString error;
        EXPECT_FALSE(store.Load(error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ItemStore, PostingNumbersCarryTheirCheckDigit)
{
    const struct
    {
        qint64 serial;
        const char* number;
    } cases[] = {
        {12345678, "RR123456785CZ"},
        {47312482, "RR473124829CZ"},
        {0, "RR000000005CZ"}, // remainder 0: check digit 5
        {8, "RR000000080CZ"}, // remainder 1: check digit 0
    };
    // The cases cover an ordinary serial, zero and both remainders that have their own check
    // digit.
    for (const auto& c : cases)
        EXPECT_EQ(PostingNumber(QStringLiteral("RR"), c.serial), QLatin1String(c.number));
}

TEST(AnswerFormat, XmlIsReshapedWithoutChangingItsData)
{
    const QByteArray indented =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b x=\"1 &amp; 2\">t &lt; u</b>\n"
        "  <c> </c>\n  <d><![CDATA[ <raw> ]]></d>\n  <e/>\n</a>\n";
    // Compact output drops only the whitespace between elements; the blank inside c, the escapes
    // and the CDATA stay, and a final newline ends the output.
    const QByteArray compact = ReformatXml(indented, false);
    EXPECT_EQ(compact,
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b x=\"1 &amp; 2\">t &lt; u</b>"
                         "<c> </c><d><![CDATA[ <raw> ]]></d><e/></a>\n"));
    const QByteArray again = ReformatXml(compact, true);
    // Indented output puts each child on its own line with two spaces of indent per level.
    EXPECT_TRUE(again.contains("\n  <b")) << again.toStdString();
    // Compacting the indented form gives back the first compact form, so the two forms convert
    // into each other without loss.
    EXPECT_EQ(ReformatXml(again, false), compact);

    const QByteArray broken = "<a><b></a>";
    // Input that does not parse as XML comes back unchanged.
    EXPECT_EQ(ReformatXml(broken, true), broken);
}
