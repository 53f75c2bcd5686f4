// The status document and the batch made from it: what each answer writes,
// what it refuses, and the request body the engine sends.
#include "conversion/BlockingQueue.h"
#include "conversion/KvarnParser.h"
#include "conversion/SyncController.h"
#include "db/SqlDataModule.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <thread>

using namespace kres::kvarn;

namespace {

// Builds one status item whose default values match Task(): dmID "DM00000001" and file
// "240513093000abcdef.xml". Each entry in `changes` either replaces a field or, when its value is
// the text "<remove>", deletes that key. This lets every case state only how it differs from a
// valid answer.
QJsonObject Item(const QJsonObject& changes = {})
{
    QJsonObject o{{"type", "2"},
                  {"dmID", "DM00000001"},
                  {"adrcar", "BC1"},
                  {"pxmlsoubor", "240513093000abcdef.xml"},
                  {"podaci_cislo", " RR000000017CZ "},
                  {"stav_kod", "0010"},
                  {"stav_popis", "Čeká na tisk"},
                  {"stav_detail", ""},
                  {"stav_datum", "2024-05-13T10:00:00+02:00"},
                  {"cena_postovne", "23,50"},
                  {"cena_sluzby", ""},
                  {"odeslano", "2024-05-13T09:30:00+02:00"}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The sentinel is compared as a JSON string value, so a test can drop a key and still pass
        // plain strings as ordinary overrides.
        if (it.value() == QJsonValue(QStringLiteral("<remove>")))
            o.remove(it.key());
        else
            o.insert(it.key(), it.value());
    }
    return o;
}

QByteArray Document(const QJsonObject& item)
{
    // Wraps the item the way the parser expects to find it: datove_zpravy, then zasilky, then an
    // array of arrays whose objects hold items under keys such as "0".
    return QJsonDocument(
               QJsonObject{{"datove_zpravy",
                            QJsonObject{{"zasilky", QJsonArray{QJsonArray{QJsonObject{{"0", item}}}}}}}})
        .toJson();
}

// The task the answers are checked against: P1 is the item's id and P3 its file name. An answer
// naming another id or file is refused as belonging to another item.
TSyncTaskData Task()
{
    TSyncTaskData t;
    t.TaskId = 1;
    t.P1 = QStringLiteral("DM00000001");
    t.P3 = QStringLiteral("240513093000abcdef.xml");
    return t;
}

// The three outputs of ParseKvarnToSqlBatch, collected so that a table-driven case can compare
// them in one place.
struct TParsed
{
    bool ok = false;
    QStringList batch;
    QString message;
};

TParsed Parse(const QByteArray& answer, const TSyncTaskData& task = Task())
{
    // The parser reads from a QIODevice, so the bytes go through a buffer opened read-only.
    QBuffer b;
    b.setData(answer);
    b.open(QIODevice::ReadOnly);
    TParsed p;
    p.ok = ParseKvarnToSqlBatch(task, &b, p.batch, p.message);
    return p;
}

} // namespace

TEST(KvarnSyncParser, WhatAnAnswerWrites)
{
    // Two state rows. The first has a UTC "Z" time and an empty detail. The second uses a space
    // instead of "T" and no offset, and is expected back exactly as written.
    const QJsonArray stavy{QJsonArray{QJsonObject{{"stav_datum", "2024-05-13T09:30:00Z"},
                                                  {"kvarn_stav", "0000"},
                                                  {"stav_detail", ""},
                                                  {"stav_popis", "Přijato"}},
                                      QJsonObject{{"stav_datum", "2024-05-13 10:00:00"},
                                                  {"kvarn_stav", "0010"},
                                                  {"stav_detail", "d"},
                                                  {"stav_popis", "Čeká"}}}};
    // Three files. Only a.pdf (konverze "1") and c'.pdf (konverze as the number 1) are expected to
    // produce updates; b.pdf with "0" is skipped. The quote in c'.pdf checks escaping of the WHERE
    // key.
    const QJsonArray soubory{QJsonArray{
        QJsonObject{{"a.pdf", QJsonObject{{"konverze", "1"},
                                          {"datum_konverze", "2024-05-14T12:00:00+02:00"},
                                          {"poradove_cislo_dolozky", "1/1"}}}},
        QJsonObject{{"b.pdf",
                     QJsonObject{{"konverze", "0"}, {"datum_konverze", ""}, {"poradove_cislo_dolozky", ""}}}},
        QJsonObject{
            {"c'.pdf",
             QJsonObject{{"konverze", 1}, {"datum_konverze", ""}, {"poradove_cislo_dolozky", "7"}}}}}};
    struct Case
    {
        const char* name;
        QJsonObject changes;
        // The parser's statements carry leading whitespace, so the loop below trims them before
        // comparing.
        QStringList expected; // statements, without the leading blanks
    };
    // Every successful batch is expected to end with this separate stamp, even when the main
    // UPDATE already sets datum_synchronizace through `tail`.
    const QString stamp =
        QStringLiteral("UPDATE kvarn_zasilky SET datum_synchronizace=DATETIME('now', 'localtime') "
                       "WHERE xmlsoubor = '240513093000abcdef.xml';");
    const QString tail = QStringLiteral(",datum_synchronizace=DATETIME('now', 'localtime') WHERE xmlsoubor = "
                                        "'240513093000abcdef.xml';");
    // Default item: " RR000000017CZ " is written trimmed, "23,50" becomes 23.5 via the decimal
    // comma, and the empty cena_sluzby becomes NULL.
    const Case cases[] = {
        {"state text alone, comma price, empty price",
         {},
         {"UPDATE kvarn_zasilky SET status_code='0010',status_message='Čeká na "
          "tisk',podaci_kod='RR000000017CZ',"
          "cena_postovne=23.5,cena_sluzby=NULL" +
              tail,
          stamp}},
        {"detail in parentheses, price not a number",
         {{"stav_detail", "tiskárna 2"}, {"cena_postovne", "12.50 Kč"}, {"cena_sluzby", "nan"}},
         {"UPDATE kvarn_zasilky SET status_code='0010',status_message='Čeká na tisk (tiskárna 2)',podaci_kod="
          "'RR000000017CZ',cena_postovne=NULL,cena_sluzby=NULL" +
              tail,
          stamp}},
        {"type 1 brings the id and the sending date, in UTC; blanks are NULL",
         {{"type", 1}, {"odeslano", ""}, {"dmID", " "}, {"stav_kod", "0000"}, {"stav_popis", "O'Brien"}},
         {"UPDATE kvarn_zasilky SET dmID = NULL, odeslano=NULL, status_code='0000',status_message='O''Brien',"
          "podaci_kod='RR000000017CZ',cena_postovne=23.5,cena_sluzby=NULL" +
              tail,
          stamp}},
        {"type 1 with a date",
         {{"type", "1"}},
         {"UPDATE kvarn_zasilky SET dmID = 'DM00000001', odeslano='2024-05-13 07:30:00.000', "
          "status_code='0010',"
          "status_message='Čeká na tisk',podaci_kod='RR000000017CZ',cena_postovne=23.5,cena_sluzby=NULL" +
              tail,
          stamp}},
        {"states replace the history; converted files only",
         {{"stavy", stavy}, {"soubory", soubory}, {"cena_postovne", "1e2"}},
         {"UPDATE kvarn_zasilky SET status_code='0010',status_message='Čeká na "
          "tisk',podaci_kod='RR000000017CZ',"
          "cena_postovne=100,cena_sluzby=NULL" +
              tail,
          "DELETE FROM kvarn_stav WHERE dmID='DM00000001';",
          "INSERT INTO kvarn_stav (dmID,podaci_cislo,kvarn_stav,stav_popis,stav_detail,stav_datum) VALUES "
          "('DM00000001','RR000000017CZ','0000','Přijato',NULL,'2024-05-13 09:30:00.000');",
          "INSERT INTO kvarn_stav (dmID,podaci_cislo,kvarn_stav,stav_popis,stav_detail,stav_datum) VALUES "
          "('DM00000001','RR000000017CZ','0010','Čeká','d','2024-05-13 10:00:00.000');",
          "UPDATE kvarn_soubory SET datum_konverze='2024-05-14 10:00:00.000', poradove_cislo_dolozky='1/1' "
          "WHERE "
          "xmlsoubor='240513093000abcdef.xml' AND soubor='a.pdf';",
          "UPDATE kvarn_soubory SET datum_konverze=NULL, poradove_cislo_dolozky='7' WHERE "
          "xmlsoubor='240513093000abcdef.xml' AND soubor='c''.pdf';",
          stamp}},
    };
    for (const Case& c : cases) {
        // Each case is serialised as a full document and parsed against the default Task().
        const TParsed p = Parse(Document(Item(c.changes)));
        // ASSERT rather than EXPECT: a refused answer has no batch worth comparing, and the
        // parser's message shows why it was refused.
        ASSERT_TRUE(p.ok) << c.name << ": " << p.message.toStdString();
        QStringList trimmed;
        for (const QString& s : p.batch)
            trimmed << s.trimmed();
        EXPECT_EQ(trimmed, c.expected) << c.name;
    }
}

TEST(KvarnSyncParser, WhatAnAnswerRefuses)
{
    const QJsonValue none = QStringLiteral("<remove>");
    struct Case
    {
        const char* name;
        QByteArray answer;
        bool ok;
        QString message; // start of it
    };
    // The empty-list message is expected both when datove_zpravy is an object without zasilky and
    // when it is an empty array.
    const Case cases[] = {
        {"no items", R"({"datove_zpravy":{"state":"-1"}})", false, "Seznam k synchronizaci je prázdný"},
        {"empty list", R"({"datove_zpravy":[]})", false, "Seznam k synchronizaci je prázdný"},
        {"unknown item writes nothing", Document(Item({{"stav_kod", " -1 "}, {"pxmlsoubor", none}})), true,
         ""},
        {"missing key", Document(Item({{"stav_datum", none}})), false,
         "JSON parse failed: missing key \"stav_datum\""},
        {"file name required unless unknown", Document(Item({{"pxmlsoubor", none}})), false,
         "JSON parse failed: missing key \"pxmlsoubor\""},
        {"bad date", Document(Item({{"odeslano", "13.5.2024"}})), false, "JSON parse failed: \"odeslano\""},
        {"wrong kind", Document(Item({{"stavy", QJsonObject{}}})), false,
         "JSON parse failed: \"stavy\" is not"},
        {"text expected", Document(Item({{"stav_kod", QJsonArray{}}})), false, "JSON parse failed: value of"},
        {"not JSON", "<dataroot/>", false, "JSON parse failed: "},
        {"cut off", Document(Item()).left(80), false, "JSON parse failed: "},
        {"root not an object", "[1]", false, "JSON parse failed: the document is not an object"},
        {"another item's file", Document(Item({{"pxmlsoubor", "jiny.xml"}})), false,
         "Odpověď se týká jiné zásilky"},
        {"another item's id", Document(Item({{"dmID", "DM00000002"}})), false,
         "Odpověď se týká jiné zásilky"},
    };
    for (const Case& c : cases) {
        const TParsed p = Parse(c.answer);
        EXPECT_EQ(p.ok, c.ok) << c.name << ": " << p.message.toStdString();
        // An empty expected message accepts any message; otherwise only the start is compared, so
        // detail added after it does not break the case.
        EXPECT_TRUE(c.message.isEmpty() || p.message.startsWith(c.message))
            << c.name << ": " << p.message.toStdString();
        // An accepted answer in this table, here the unknown item with stav_kod " -1 " (trimmed to
        // "-1"), must produce no statements. This is also why pxmlsoubor may be missing for it.
        if (c.ok) {
            EXPECT_TRUE(p.batch.isEmpty()) << c.name;
        }
    }
    QStringList batch;
    QString message;
    // A null device is refused before anything is read, and the batch is left unused.
    EXPECT_FALSE(ParseKvarnToSqlBatch(Task(), nullptr, batch, message));
    EXPECT_EQ(message, "ParseKvarnToSqlBatch: Data=nil");
}

TEST(KvarnSyncParser, LiteralsAndDates)
{
    // A blank-only value counts as empty and becomes NULL. A value with content keeps its
    // surrounding blanks, as the next line shows.
    EXPECT_EQ(SqlQuoteOrNull("  "), "NULL");
    EXPECT_EQ(SqlQuoteOrNull(" a "), "' a '");
    // Single quotes are doubled, so the whole injected text stays inside one SQL string literal.
    EXPECT_EQ(SqlQuote(QStringLiteral("x'; DROP TABLE kvarn_zasilky; --")),
              "'x''; DROP TABLE kvarn_zasilky; --'");
    // Numbers are trimmed and a decimal comma becomes a point: " 12,50 " is written as 12.5. A
    // second comma, as in "1,2,3", or a non-finite value yields NULL.
    EXPECT_EQ(SqlNumberOrNull(" 12,50 "), "12.5");
    EXPECT_EQ(SqlNumberOrNull("-0,1"), "-0.1");
    EXPECT_EQ(SqlNumberOrNull("inf"), "NULL");
    EXPECT_EQ(SqlNumberOrNull("1,2,3"), "NULL");
    QDateTime d;
    // A time without an offset is kept as local wall-clock text, even for an hour a
    // daylight-saving change skips.
    ASSERT_TRUE(ReadIsoDate("2024-03-31T02:30:00", d)); // a skipped local hour stays as written
    EXPECT_EQ(SqlDateOrNull(d), "'2024-03-31 02:30:00.000'");
    ASSERT_TRUE(ReadIsoDate("2024-05-13T23:30:00.250-01:30", d));
    // An offset is converted to UTC: 23:30:00.250 at -01:30 is 01:00:00.250 on the next day. The
    // milliseconds are kept.
    EXPECT_EQ(SqlDateOrNull(d), "'2024-05-14 01:00:00.250'");
    ASSERT_TRUE(ReadIsoDate("2024-05-13", d));
    EXPECT_EQ(SqlDateOrNull(d), "'2024-05-13 00:00:00.000'");
    // An empty text is accepted but leaves a null date, which SqlDateOrNull writes as NULL. An
    // invalid date, such as month 13 or plain words, is refused.
    ASSERT_TRUE(ReadIsoDate("", d));
    EXPECT_EQ(SqlDateOrNull(d), "NULL");
    EXPECT_FALSE(ReadIsoDate("2024-13-01T00:00:00", d));
    EXPECT_FALSE(ReadIsoDate("zítra", d));
}

TEST(KvarnSyncRequest, BodyIsJsonWithEveryStringEscaped)
{
    TSyncTaskData t;
    t.IType = 1;
    t.P1 = QString();
    // P2 mixes a quote, a backslash, a newline, a tab, the control character 0x01 and a non-ASCII
    // letter, so every kind of JSON escaping is exercised.
    t.P2 = QStringLiteral("BC\"1\\\n\t") + QChar(0x01) + QStringLiteral("č");
    t.P3 = QStringLiteral("a\"b.xml");
    const QByteArray body = BuildStatusRequestBody(t);
    // IType goes out as a JSON number, and a null P1 as the empty string under the key "dmid".
    EXPECT_TRUE(body.startsWith(R"({"zasilky":[{"type":1,"dmid":"","adrcar":"BC\"1\\\n\t)"))
        << body.constData();
    // The body is compact: no space character appears anywhere, not even between keys and values.
    EXPECT_FALSE(body.contains(' '));
    QJsonParseError e{};
    // Parsing the body back must give exactly the original strings, which shows the escaping is
    // reversible.
    const QJsonObject o =
        QJsonDocument::fromJson(body, &e).object().value("zasilky").toArray().first().toObject();
    ASSERT_EQ(e.error, QJsonParseError::NoError) << body.constData();
    EXPECT_EQ(o.value("type").toInt(), 1);
    EXPECT_EQ(o.value("adrcar").toString(), t.P2);
    EXPECT_EQ(o.value("pxmlsoubor").toString(), t.P3);
}

TEST(KvarnSyncQueue, BoundedWithTimeoutsAndShutdownHandsOutWhatItHolds)
{
    using namespace std::chrono_literals;
    // Capacity 2 with 30 ms timeouts, so a full queue makes a push give up quickly.
    TBlockingQueue<int> q(2, 30ms, 30ms);
    EXPECT_TRUE(q.Push(1));
    EXPECT_TRUE(q.Push(2));
    EXPECT_FALSE(q.Push(3)); // full for the push timeout
    int v = 0;
    std::thread consumer([&] {
        std::this_thread::sleep_for(10ms);
        int x = 0;
        q.Pop(x);
    });
    // A second queue with a single timeout argument; it is used below for the pop timeout and the
    // shutdown wake-up.
    TBlockingQueue<int> q2(1, 2000ms);
    EXPECT_TRUE(q.Push(4)); // the consumer makes room within the timeout
    consumer.join();
    // After shutdown, pushes are refused, but pops still hand out what the queue holds (2, then 4)
    // before reporting Shutdown.
    q.Shutdown();
    EXPECT_FALSE(q.Push(5));
    EXPECT_EQ(q.Pop(v), TPopResult::Item);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(q.Pop(v), TPopResult::Item);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(q.Pop(v), TPopResult::Shutdown);
    // The explicit 10 ms timeout on an empty, still running queue ends the wait with Timeout
    // rather than Shutdown.
    EXPECT_EQ(q2.Pop(v, 10ms), TPopResult::Timeout);
    // A waiting pop is woken by the shutdown.
    std::thread waiter([&] { EXPECT_EQ(q2.Pop(v), TPopResult::Shutdown); });
    // The sleep gives the waiter time to block in Pop before the shutdown, so the test covers
    // waking a waiting pop.
    std::this_thread::sleep_for(20ms);
    q2.Shutdown();
    waiter.join();
}
