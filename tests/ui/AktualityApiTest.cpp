/*
 * Checks TAktualityApi against a temporary installation's database. GetHTML turns the aktuality
 * rows into one page, newest first. Hash and HashChange read two columns of nastaveni. FormatDatum
 * turns stored dates into day.month.year. Each test writes the rows it needs through zapisDoDB
 * before it builds the API.
 */
#include "ui/AktualityApi.h"
#include "tests/db/DbFixture.h"

using kres::test::TempInstall;

namespace {

// Inserts one news row with a fixed hash. If zapisDoDB does not return 0, gtest records a fatal
// failure and returns from this helper only, not from the calling test.
void addNews(TSqlDataModule& db, int id, int typ, const QString& datum, const QString& text)
{
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) "
                                          "VALUES (:id,:typ,'h',:datum,:text)"),
                           {{"id", id}, {"typ", typ}, {"datum", datum}, {"text", text}}),
              0);
}

} // namespace

TEST(AktualityApi, PageListsNewsNewestFirstWithImportantDatesInRed)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("DELETE FROM aktuality")), 0);
    // The rows go in out of date order and with types 10 and 50, so the page has to order them by
    // date itself.
    addNews(db, 1, 10, "2025-01-07 09:00:00", "Nový ceník služby od 1. února.");
    addNews(db, 2, 50, "2025-03-03 18:30:00", "Plánovaná odstávka v sobotu <b>8. 3.</b> od 6:00 do 10:00.");
    addNews(db, 3, 10, "2024-12-19 10:15:00", "Provoz o svátcích.");

    TAktualityApi api(db);
    QString page;
    ASSERT_TRUE(api.GetHTML(page));
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"windows-1250\">"));
    EXPECT_TRUE(page.endsWith("</body></html>\r\n"));
    const QStringList lines = page.split("\r\n", Qt::SkipEmptyParts);
    // One line opens the page, each of the three rows gives a heading line and a text line, and
    // one line closes it, so there are 1 + 3*2 + 1 = 8 lines.
    ASSERT_EQ(lines.size(), 1 + 3 * 2 + 1);
    // The 2025-03-03 row is the newest, so it comes first, with leading zeros dropped from its
    // date. Its type 50 heading is red, while the type 10 headings below are #2e6c80.
    EXPECT_EQ(lines[1], "<h4 style=\"color: #ff0000;\">3.3.2025</h4>");
    // The stored text goes into the paragraph as it is, inline <b> markup included, and a rule
    // follows it.
    EXPECT_EQ(lines[2],
              "<p style=\"text-align: justify;\">Plánovaná odstávka v sobotu <b>8. 3.</b> od 6:00 do "
              "10:00.</p><hr />");
    EXPECT_EQ(lines[3], "<h4 style=\"color: #2e6c80;\">7.1.2025</h4>");
    EXPECT_EQ(lines[5], "<h4 style=\"color: #2e6c80;\">19.12.2024</h4>");
}

TEST(AktualityApi, NoNewsGivesNoPage)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("DELETE FROM aktuality")), 0);
    TAktualityApi api(db);
    QString page = QStringLiteral("stale");
    // An empty table makes GetHTML return false and also empty a page that held text before.
    EXPECT_FALSE(api.GetHTML(page));
    EXPECT_TRUE(page.isEmpty());
}

TEST(AktualityApi, ReadsTheHashAndItsChangeFlag)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // Each flag value is written in turn, so HashChange has to follow the column both ways, true
    // for 1 and false for 0.
    for (int zmena : {1, 0}) {
        ASSERT_EQ(
            db.zapisDoDB(QStringLiteral("UPDATE nastaveni SET aktuality_hash = :h, aktuality_zmena = :z"),
                         {{"h", "5d41402abc4b2a76b9719d911017c592"}, {"z", zmena}}),
            0);
        TAktualityApi api(db); // its own connection, as in the program
        EXPECT_EQ(api.Hash(), "5d41402abc4b2a76b9719d911017c592");
        EXPECT_EQ(api.HashChange(), zmena == 1);
    }
}

TEST(AktualityApi, DatesAsThePageShowsThem)
{
    // The date is cut at a space or a T, and leading zeros are dropped. Text that is not a date,
    // like "brzy", comes back unchanged.
    EXPECT_EQ(TAktualityApi::FormatDatum("2025-03-08 06:00:00"), "8.3.2025");
    EXPECT_EQ(TAktualityApi::FormatDatum("2025-11-20"), "20.11.2025");
    EXPECT_EQ(TAktualityApi::FormatDatum("2025-03-08T06:00:00"), "8.3.2025");
    EXPECT_EQ(TAktualityApi::FormatDatum("brzy"), "brzy");
}
