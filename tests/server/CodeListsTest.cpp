// Address list and code lists downloaded from the stand-in into a real
// database: version thresholds, empty and broken answers, text kept intact.
#include "server/InitAPLList.h"
#include "server/InitUrl.h"
#include "server/NewsDownload.h"
#include "tests/server/support/ServerFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>

using kres::test::ServerDbTest;

namespace {

// The fixture runs InitUrl in SetUp, so every test starts with the addresses and the code lists
// from the server already in the database.
class CodeLists : public ServerDbTest
{
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        ASSERT_TRUE(InitUrl(dm(), *db));
    }
    // The table name is concatenated into the SQL, so only the fixed names used in this file are
    // passed.
    int Count(const QString& table) { return Value(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }
    // Returns one form field of the latest request the server logged for a handler. If that
    // handler saw no request, it returns an empty string, so a check fails instead of reading from
    // an empty log.
    QString LastField(const QString& handler, const QString& field)
    {
        const QJsonArray log = standin.Requests(handler);
        return log.isEmpty()
                   ? QString()
                   : log.last().toObject().value(QStringLiteral("fields")).toObject().value(field).toString();
    }
};

} // namespace

// SetUp alone must leave these addresses in the settings and both lists downloaded.
TEST_F(CodeLists, InitUrlFillsAddressesAndReplacesTheLists)
{
    const TDataNastaveni& n = dm().dataNastaveni;
    EXPECT_EQ(n.Url_web, standin.HttpsBase());
    EXPECT_EQ(n.Url_kvarn, standin.HttpsBase());
    EXPECT_EQ(n.Url_cisl, QStringLiteral("ciselnik/postovne"));
    EXPECT_EQ(n.Url_cisl_staty, QStringLiteral("ciselnik/staty"));
    EXPECT_EQ(n.Url_aktuality, QStringLiteral("aktuality"));
    EXPECT_EQ(n.Url_diagnostika, QStringLiteral("diagnostika"));

    // The logged request fields show how each list was asked for: postage with type 7, and
    // countries with typciselniku set to iso.
    EXPECT_EQ(LastField(QStringLiteral("postage"), QStringLiteral("type")), QStringLiteral("7"));
    EXPECT_EQ(LastField(QStringLiteral("countries"), QStringLiteral("typciselniku")), QStringLiteral("iso"));
    EXPECT_EQ(Count(QStringLiteral("typvyplatneho")), 14);
    EXPECT_EQ(Count(QStringLiteral("staty")), 10);
    // Apostrophes, dashes and diacritics arrive as the server sent them.
    EXPECT_EQ(Value(QStringLiteral("SELECT popis FROM typvyplatneho WHERE typ = 106")),
              QStringLiteral("Doporučené psaní 'Expres' – doručení následující den"));
    EXPECT_EQ(Value(QStringLiteral("SELECT popis_zkrac FROM typvyplatneho WHERE typ = 106")),
              QStringLiteral("Dop. 'Expres'"));
    EXPECT_EQ(Value(QStringLiteral("SELECT nazev_statu_2 FROM staty WHERE iso = 'CI'")),
              QStringLiteral("Côte d'Ivoire"));
    // The five flags are concatenated into one string, so a single comparison checks that AT
    // stored 1, 1, 1, 1 and 0.
    EXPECT_EQ(Column(QStringLiteral(
                  "SELECT dodejka || do_vl_rukou || doporucene || eu || svet FROM staty WHERE iso = 'AT'")),
              QStringList{QStringLiteral("11110")});
}

// Surrounding spaces are trimmed from the web address. An element with an unknown key is skipped,
// and settings the list does not name keep their previous values.
TEST_F(CodeLists, AddressListWithoutAKeyKeepsThatAddress)
{
    dm().dataNastaveni.Url_diagnostika = QStringLiteral("https://stara.adresa/diag");
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("urllist"),
        {{QStringLiteral("body"), QStringLiteral("<seznam><url nazev=\"web\"> https://jinde.cz/ </url>"
                                                 "<url klic=\"neznamy\">x</url></seznam>")}}));
    TInitAPLList list(dm(), *db);
    ASSERT_TRUE(list.naplnUrl()) << list.LastErrorMsg().toStdString();
    EXPECT_EQ(dm().dataNastaveni.Url_web, QStringLiteral("https://jinde.cz/"));
    EXPECT_EQ(dm().dataNastaveni.Url_diagnostika, QStringLiteral("https://stara.adresa/diag"));
    EXPECT_EQ(dm().dataNastaveni.Url_cisl, QStringLiteral("ciselnik/postovne"));

    // A list nested deeper than any answer may be changes no address.
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("urllist"),
        {{QStringLiteral("body"), QStringLiteral("<seznam><url nazev=\"web\">https://cizi.cz/</url>") +
                                      QStringLiteral("<x>").repeated(65) +
                                      QStringLiteral("</x>").repeated(65) + QStringLiteral("</seznam>")}}));
    // With 65 nested elements the whole list is refused. The web address set by the previous call
    // stays.
    EXPECT_FALSE(list.naplnUrl());
    EXPECT_TRUE(list.LastErrorMsg().contains(QStringLiteral("hlouběji")))
        << list.LastErrorMsg().toStdString();
    EXPECT_EQ(dm().dataNastaveni.Url_web, QStringLiteral("https://jinde.cz/"));
}

// Each case sets a version, fills postage again, and checks the type sent and the three columns of
// type 401. At 1_19 none is set. At 1_63 only prevod is set. At 1_64 and 1_90 the request type is
// 7 instead of 6 and all three are set.
TEST_F(CodeLists, PostageRequestAndColumnsFollowTheDatabaseVersion)
{
    // Type 401 is a conversion-only postage type: prevod 1, conversion active, 10 sheets.
    const struct
    {
        const char* version;
        const char* type;
        const char* row401; // prevod, kvarn_aktivni, kvarn_pocet_listu
    } cases[] = {
        {"1_19", "6", "0|0|0"}, {"1_63", "6", "1|0|0"}, {"1_64", "7", "1|1|10"}, {"1_90", "7", "1|1|10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        SetVersion(QString::fromLatin1(c.version));
        TInitAPLList list(dm(), *db);
        ASSERT_TRUE(list.naplnPostovne()) << list.LastErrorMsg().toStdString();
        EXPECT_EQ(LastField(QStringLiteral("postage"), QStringLiteral("type")), QLatin1String(c.type));
        // The count stays 14 in every case, so each fill replaces the rows instead of adding to
        // them.
        EXPECT_EQ(Count(QStringLiteral("typvyplatneho")), 14);
        EXPECT_EQ(Value(QStringLiteral("SELECT prevod || '|' || kvarn_aktivni || '|' || kvarn_pocet_listu "
                                       "FROM typvyplatneho WHERE typ = 401")),
                  QLatin1String(c.row401));
    }
}

// At 1_32, naplnStaty succeeds without writing rows. The table is emptied first, so the zero count
// proves nothing was written. The same object then fills 10 rows at 1_33.
TEST_F(CodeLists, CountriesOnlyAbove132)
{
    SetVersion(QStringLiteral("1_32"));
    ASSERT_TRUE(db->zapisDoDB(QStringLiteral("DELETE FROM staty")) == 0);
    TInitAPLList list(dm(), *db);
    EXPECT_TRUE(list.naplnStaty());
    EXPECT_EQ(Count(QStringLiteral("staty")), 0);
    SetVersion(QStringLiteral("1_33"));
    EXPECT_TRUE(list.naplnStaty());
    EXPECT_EQ(Count(QStringLiteral("staty")), 10);
}

TEST_F(CodeLists, EmptyOrUnreadableAnswersLeaveTheTablesAsTheyWere)
{
    // The news is loaded first so the snapshot also covers the aktuality table.
    ASSERT_TRUE(TInitAPLList(dm(), *db).naplnAktuality());
    struct Case
    {
        const char* name;
        const char* handler;
        QJsonObject rule;
        bool ok;
    };
    const QJsonObject malformed{{QStringLiteral("malformed"), true}};
    // Usable rows beside elements nested deeper than any answer may be.
    const QString tooDeep = QStringLiteral("<x>").repeated(65) + QStringLiteral("</x>").repeated(65);
    const Case cases[] = {
        {"no postage types", "postage", {{QStringLiteral("body"), QStringLiteral("<postovne/>")}}, true},
        {"no countries", "countries", {{QStringLiteral("body"), QStringLiteral("<staty></staty>")}}, true},
        {"broken postage XML", "postage", malformed, false},
        {"broken countries XML", "countries", malformed, false},
        {"broken news XML", "news", malformed, false},
        {"postage with a non-numeric interpretation",
         "postage",
         {{QStringLiteral("body"),
           QStringLiteral("<p><post><code>1</code><type>0</type><interpretation>ne</interpretation>"
                          "</post></p>")}},
         false},
        {"postage without a code",
         "postage",
         {{QStringLiteral("body"), QStringLiteral("<p><post><type>0</type></post></p>")}},
         false},
        {"countries with a non-numeric eu",
         "countries",
         {{QStringLiteral("body"), QStringLiteral("<s><ciselnik><kod>XX</kod><eu>ano</eu></ciselnik></s>")}},
         false},
        {"news with a non-numeric id",
         "news",
         {{QStringLiteral("body"),
           QStringLiteral("<a><stav>ok</stav><aktualita id=\"x\"><text>t</text></aktualita></a>")}},
         false},
        {"news with a broken date",
         "news",
         {{QStringLiteral("body"),
           QStringLiteral("<a><stav>ok</stav><aktualita id=\"9\"><typ>1</typ>"
                          "<datum_vlozeni>zítra</datum_vlozeni><text>t</text></aktualita></a>")}},
         false},
        {"server error", "postage", {{QStringLiteral("status"), 500}}, false},
        {"postage nested too deep",
         "postage",
         {{QStringLiteral("body"),
           QStringLiteral("<p><post><code>1</code><type>0</type></post>%1</p>").arg(tooDeep)}},
         false},
        {"countries nested too deep",
         "countries",
         {{QStringLiteral("body"),
           QStringLiteral("<s><ciselnik><kod>XX</kod></ciselnik>%1</s>").arg(tooDeep)}},
         false},
        {"news nested too deep",
         "news",
         {{QStringLiteral("body"), QStringLiteral("<a><stav>ok</stav><aktualita id=\"9\"><typ>1</typ>"
                                                  "<text>t</text></aktualita>%1</a>")
                                       .arg(tooDeep)}},
         false},
    };
    // Concatenates the postage types, country codes and news into one string, so one comparison
    // catches a change in any of the three tables.
    const QString snapshot =
        QStringLiteral("SELECT (SELECT group_concat(typ || popis) FROM typvyplatneho) || "
                       "(SELECT group_concat(iso) FROM staty) || "
                       "(SELECT group_concat(aktualita_id || text) FROM aktuality)");
    const QString before = Value(snapshot);
    // A non-empty snapshot is required, since comparing two empty strings would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject rule = c.rule;
        rule.insert(QStringLiteral("times"), 1);
        ASSERT_TRUE(standin.SetRule(QLatin1String(c.handler), rule));
        TInitAPLList list(dm(), *db);
        const QString handler = QLatin1String(c.handler);
        // The handler name picks the fill method. Any name other than postage or countries means
        // news.
        const bool ok = handler == QLatin1String("postage")     ? list.naplnPostovne()
                        : handler == QLatin1String("countries") ? list.naplnStaty()
                                                                : list.naplnAktuality();
        EXPECT_EQ(ok, c.ok) << list.LastErrorMsg().toStdString();
        // An error message is expected exactly when the fill fails. The empty-list cases succeed
        // without one.
        EXPECT_EQ(list.LastErrorMsg().isEmpty(), c.ok);
        // Whether a case fails or succeeds with an empty list, none may change the stored rows.
        EXPECT_EQ(Value(snapshot), before);
    }
}

TEST_F(CodeLists, DatabaseErrorRollsTheReplacementBack)
{
    // The trigger aborts the insert of type 301 partway through the replacement. The old rows,
    // including the edited description of type 101, must survive, so the delete and the inserts
    // are rolled back together.
    ASSERT_EQ(db->zapisDoDB(
                  QStringLiteral("CREATE TRIGGER odmitni BEFORE INSERT ON typvyplatneho WHEN NEW.typ = 301 "
                                 "BEGIN SELECT RAISE(ABORT, 'odmítnuto'); END;")),
              0);
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("UPDATE typvyplatneho SET popis = 'stará' WHERE typ = 101")), 0);
    TInitAPLList list(dm(), *db);
    EXPECT_FALSE(list.naplnPostovne());
    // The database's own error text is passed on through LastErrorMsg.
    EXPECT_TRUE(list.LastErrorMsg().contains(QStringLiteral("odmítnuto")))
        << list.LastErrorMsg().toStdString();
    EXPECT_EQ(Count(QStringLiteral("typvyplatneho")), 14);
    EXPECT_EQ(Value(QStringLiteral("SELECT popis FROM typvyplatneho WHERE typ = 101")),
              QStringLiteral("stará"));
}

TEST_F(CodeLists, NewsAreReplacedAndTheirHashMarksAChange)
{
    TInitAPLList list(dm(), *db);
    ASSERT_TRUE(list.naplnAktuality()) << list.LastErrorMsg().toStdString();
    // The stored hash has 32 characters, and aktuality_zmena is 1 after the first download.
    const QString hash = Value(QStringLiteral("SELECT aktuality_hash FROM nastaveni"));
    EXPECT_EQ(hash.size(), 32);
    EXPECT_EQ(Value(QStringLiteral("SELECT aktuality_zmena FROM nastaveni")), QStringLiteral("1"));
    // The item with an empty text is not stored.
    EXPECT_EQ(Column(QStringLiteral("SELECT aktualita_id FROM aktuality ORDER BY aktualita_id")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Dates are stored with seconds. Missing outage fields come back as NULL, shown here as a
    // dash.
    EXPECT_EQ(
        Column(QStringLiteral("SELECT datum || '|' || ifnull(odstavka_sluzby, '-') || '|' || "
                              "ifnull(odstavka_od, '-') || '|' || ifnull(odstavka_do, '-') "
                              "FROM aktuality ORDER BY aktualita_id")),
        (QStringList{QStringLiteral("2024-04-20 12:15:00|-|-|-"),
                     QStringLiteral("2024-05-06 10:00:00|Velmora|2024-05-11 22:00:00|2024-05-11 23:59:59"),
                     QStringLiteral("2024-05-10 08:30:00|-|-|-")}));

    // Same hash: no change, rows replaced all the same.
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("UPDATE aktuality SET text = 'upraveno'")), 0);
    ASSERT_TRUE(list.naplnAktuality());
    EXPECT_EQ(Value(QStringLiteral("SELECT aktuality_zmena FROM nastaveni")), QStringLiteral("0"));
    // No row keeps the local edit, which proves the rows were rewritten even though the hash was
    // unchanged.
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM aktuality WHERE text = 'upraveno'")),
              QStringLiteral("0"));

    // SetNews returns the hash the server will send with the new list. That hash must be stored as
    // given and mark a change. A date without a time is stored as midnight.
    const QString newHash = standin.SetNews(
        {QJsonObject{{QStringLiteral("id"), 7},
                     {QStringLiteral("typ"), 50},
                     {QStringLiteral("datum"), QStringLiteral("2024-06-01")},
                     {QStringLiteral("text"), QStringLiteral("Pozor na 'podvodné' e-maily")}}});
    ASSERT_TRUE(list.naplnAktuality());
    EXPECT_EQ(Value(QStringLiteral("SELECT aktuality_hash FROM nastaveni")), newHash);
    EXPECT_NE(newHash, hash);
    EXPECT_EQ(Value(QStringLiteral("SELECT aktuality_zmena FROM nastaveni")), QStringLiteral("1"));
    EXPECT_EQ(Column(QStringLiteral("SELECT datum || '|' || text FROM aktuality")),
              QStringList{QStringLiteral("2024-06-01 00:00:00|Pozor na 'podvodné' e-maily")});
}

// Items before a stav other than ok are kept and the walk stops there. The hash is still stored,
// and the call reports success.
TEST_F(CodeLists, NewsStatusOtherThanOkStopsTheWalk)
{
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("news"),
        {{QStringLiteral("body"),
          QStringLiteral(
              "<a><hash>abc</hash><aktualita id=\"1\"><typ>1</typ><text>první</text></aktualita>"
              "<stav>chyba</stav><aktualita id=\"2\"><typ>1</typ><text>druhá</text></aktualita></a>")}}));
    TInitAPLList list(dm(), *db);
    ASSERT_TRUE(list.naplnAktuality());
    EXPECT_EQ(Column(QStringLiteral("SELECT text FROM aktuality")), QStringList{QStringLiteral("první")});
    EXPECT_EQ(Value(QStringLiteral("SELECT aktuality_hash FROM nastaveni")), QStringLiteral("abc"));
}

TEST_F(CodeLists, NewsDownloadInTheBackgroundReportsAChange)
{
    // TNewsDownload reports through the Downloaded signal after Start. The test waits up to 15000
    // ms for it and then checks that the signal reported success and a change.
    TNewsDownload news(dm(), *db);
    bool done = false;
    bool ok = false;
    bool changed = false;
    QObject::connect(&news, &TNewsDownload::Downloaded, [&](bool o, bool c, const QString&) {
        done = true;
        ok = o;
        changed = c;
    });
    news.Start();
    ASSERT_TRUE(kres::test::WaitFor([&] { return done; }, 15000));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Count(QStringLiteral("aktuality")), 3);
}

TEST_F(CodeLists, StoppingTheNewsDownloadDoesNotWaitForASlowServer)
{
    // The server holds the news answer for 30000 ms, far longer than the limits checked below.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("news"), {{QStringLiteral("delay_ms"), 30000}}));
    TNewsDownload news(dm(), *db);
    bool reported = false;
    QObject::connect(&news, &TNewsDownload::Downloaded, [&] { reported = true; });
    news.Start();
    // The request is at the server, which sits on it.
    ASSERT_TRUE(
        kres::test::WaitFor([&] { return standin.Requests(QStringLiteral("news")).size() == 1; }, 15000));
    QElapsedTimer t;
    t.start();
    // Stop must end the download within 3000 ms even though the server still holds the answer.
    // Wait's 20000 ms is only an outer bound.
    news.Stop();
    EXPECT_TRUE(news.Wait(20000));
    EXPECT_LT(t.elapsed(), 3000);
    // After stopping, the state becomes dtsAborted and AIState becomes aiStop.
    ASSERT_TRUE(kres::test::WaitFor([&] { return !news.Running() && news.State() == dtsAborted; }, 5000));
    EXPECT_EQ(news.AIState(), aiStop);
    EXPECT_FALSE(reported) << "a stopped download reports nothing";
}

// naplnStandZak appends the user's codes to the list it is given: the entry that was already there
// stays first.
TEST_F(CodeLists, StandardOrdersOfTheUser)
{
    TInitAPLList list(dm(), *db);
    QStringList codes{QStringLiteral("předchozí")};
    ASSERT_TRUE(list.naplnStandZak(QStringLiteral("demo"), QStringLiteral("demo"), codes))
        << list.LastErrorMsg().toStdString();
    EXPECT_EQ(codes, (QStringList{QStringLiteral("předchozí"), QStringLiteral("SZ-001"),
                                  QStringLiteral("SZ-002"), QStringLiteral("SZ-FAKTURY")}));
    const QJsonObject fields = standin.Requests(QStringLiteral("standard-orders"))
                                   .last()
                                   .toObject()
                                   .value(QStringLiteral("fields"))
                                   .toObject();
    EXPECT_EQ(fields.value(QStringLiteral("typvystupu")).toString(), QStringLiteral("xml"));
    // The request is sent with typvystupu xml and krok 7.
    EXPECT_EQ(fields.value(QStringLiteral("krok")).toString(), QStringLiteral("7"));

    // Wrong credentials are refused in the answer's own format, which holds
    // no codes: the list stays as it was.
    QStringList none;
    EXPECT_TRUE(list.naplnStandZak(QStringLiteral("demo"), QStringLiteral("spatne"), none));
    EXPECT_TRUE(none.isEmpty());
    // The server log records the refusal, which shows the request was sent and refused rather than
    // never made.
    EXPECT_EQ(standin.Requests(QStringLiteral("standard-orders"))
                  .last()
                  .toObject()
                  .value(QStringLiteral("refused")),
              QStringLiteral("credentials"));
}

// With the server stopped, InitUrl fails and switches the data module to offline mode. The
// addresses and the 14 postage rows stay as they were.
TEST_F(CodeLists, UnreachableServerMeansOfflineModeWithTheOldAddresses)
{
    const TDataNastaveni before = dm().dataNastaveni;
    standin.Stop();
    // Offline mode is cleared first, so the check below shows that InitUrl set it.
    dm().SetIsOfflineMode(false);
    EXPECT_FALSE(InitUrl(dm(), *db));
    EXPECT_TRUE(dm().IsOfflineMode());
    EXPECT_EQ(dm().dataNastaveni.Url_web, before.Url_web);
    EXPECT_EQ(Count(QStringLiteral("typvyplatneho")), 14);
}
