/*
 * Tests the main window's logic without showing widgets: which tabs stay enabled after a page
 * locks or unlocks them under a given permission string, the tab table's order, captions and
 * colours, the task bar progress rules, the HTML page built from a parcel-history XML answer, and
 * the query URL for a posting number. Two helpers keep the tables readable: one turns a string of
 * '0'/'1' flags into a permission test, the other turns a list of per-tab booleans into the
 * indices of the enabled tabs, so expectations can be written as tab enumerators.
 */
#include "ui/MainTabs.h"
#include "ui/ParcelPage.h"
#include "ui/TaskBarProgress.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Builds the permission test that TabsEnabledAfter receives. A permission reads the flag at the
// 1-based PermissionPosition, and it counts as granted only when the string reaches that position
// and the character there is '1'. A permission at position 8 in "1000010" (7 characters) fails the
// size check, so it counts as not granted and nothing past the end of the string is read.
TPermissionTest permissions(const QString& flags)
{
    return [flags](TOpravneni o) {
        const int pos = PermissionPosition(o);
        return flags.size() >= pos && flags.at(pos - 1) == QLatin1Char('1');
    };
}

// Collects the indices of the true entries, so {true, false, true} gives {0, 2}; index order
// follows the list order of the tabs.
QList<int> enabledTabs(const QList<bool>& enabled)
{
    QList<int> out;
    for (int i = 0; i < enabled.size(); ++i)
        if (enabled.at(i))
            out.append(i);
    return out;
}

} // namespace

TEST(MainTabs, PageStatesKeepOnlyTheSendersTabAndNeverOpenUngrantedOnes)
{
    struct Case
    {
        const char* flags;
        TPagesStateSource source;
        TPagesState state;
        QList<int> enabled;
    };
    // Each row gives the flag string, the page that sent the state, lock or unlock, and the tabs
    // expected to be enabled. A lock leaves only the sender's tab. With "10000101", tabs 4 and 5
    // stay shut on unlock. Dropping the last flag also shuts tabs 6 and 7. With no flags at all,
    // only the news tab opens.
    const Case cases[] = {
        {"11111111", psBasket, pgLock, {tbKosik}},
        {"11111111", psHybridQueue, pgLock, {tbHybFronta}},
        {"11111111", psBasket, pgUnlock, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // A hybrid-only user: the end of a queue run must not open the letter tabs.
        {"10100000", psHybridQueue, pgUnlock, {tbHybrid, tbHybFronta, tbAktuality}},
        {"10100000", psHybridQueue, pgLock, {tbHybFronta}},
        {"10000101", psBasket, pgUnlock, {0, 1, 2, 3, 6, 7, 8}},
        {"1000010", psBasket, pgUnlock, {0, 1, 2, 3, 8}}, // too short for the conversion flag
        {"", psBasket, pgUnlock, {tbAktuality}},
    };
    for (const Case& c : cases) {
        // Several rows share a flag string, so the trace names both the flags and the state to
        // tell a failing row apart.
        SCOPED_TRACE(std::string(c.flags) + (c.state == pgLock ? " lock" : " unlock"));
        EXPECT_EQ(enabledTabs(TabsEnabledAfter(c.source, c.state, permissions(QString::fromLatin1(c.flags)))),
                  c.enabled);
    }
}

TEST(MainTabs, CaptionsAndColoursInDisplayOrder)
{
    QStringList captions;
    for (const TMainTabInfo& t : MainTabs()) {
        // Each entry's enumerator must equal its position, so the list order is the display order
        // and an enumerator can be used as an index.
        EXPECT_EQ(int(t.tab), captions.size());
        captions << t.caption;
    }
    EXPECT_EQ(captions, (QStringList{"Hromadné odeslání", "Jednorázové podání", "Košík", "Přehled zásilek",
                                     "Hybridní pošta", "Hybridní pošta - fronta", "TESSK", "TESSK přehled",
                                     "Aktuality"}));
    EXPECT_EQ(MainTabInfo(tbKosik).colour, QColor(0x7f, 0xff, 0xd4));
    EXPECT_EQ(MainTabInfo(tbHybrid).colour, QColor(0x87, 0xce, 0xeb));
    EXPECT_EQ(MainTabInfo(tbKVARNPrehled).colour, QColor(0xde, 0xb8, 0x87));
    // The news tab has no colour of its own, which shows as an invalid QColor rather than a
    // default colour.
    EXPECT_FALSE(MainTabInfo(tbAktuality).colour.isValid());
    EXPECT_FALSE(MainTabInfo(tbKVARNPodani).hint.isEmpty());
}

TEST(TaskBarProgress, FollowsTheTaskBarRules)
{
    TTaskBarProgress p;
    EXPECT_FALSE(p.Visible());
    p.SetState(tsbIndeterminate);
    EXPECT_TRUE(p.Busy());
    // A value ends the busy state, as the task bar does.
    p.SetMaximum(20);
    // A value above the maximum is clamped on display: maximum 20 and value 25 show 20, and the
    // indeterminate state turns normal.
    p.SetValue(25);
    EXPECT_EQ(p.State(), tsbNormal);
    EXPECT_EQ(p.ShownValue(), 20);
    p.SetState(tsbError);
    p.SetValue(3);
    EXPECT_EQ(p.State(), tsbError) << "an error state stays while values arrive";
    EXPECT_EQ(p.ShownValue(), 3);
    // Setting the state to none hides the bar, but the next value brings it back, so a late value
    // after a reset makes it visible again.
    p.SetState(tsbNone);
    EXPECT_FALSE(p.Visible());
    p.SetValue(4);
    EXPECT_TRUE(p.Visible());
}

TEST(ParcelPage, BuildsOneSummaryRowAndTheStatesInAnswerOrder)
{
    // One usable parcel with three states, plus a parcel whose first child is a note and an
    // element that is not a parcel; neither of the last two may show up on the page.
    const QByteArray answer =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<parcelHistory>"
            "<parcel id=\"RR123456785CZ\"><attributes><parcelType>RR</parcelType><weight>0.21</weight>"
            "<currency>CZK</currency><dobirka>0</dobirka><ulozniDoba>15</ulozniDoba></attributes>"
            "<states>"
            "<state><date>2024-05-13T07:42:00</date><text>Obdrženy údaje k zásilce.</text></state>"
            "<state><date>2024-05-13T15:10:00</date><text>Zásilka převzata do přepravy.</text>"
            "<postcode>11000</postcode><postoffice>Praha 1</postoffice></state>"
            "<state><date>2024-05-14T06:05:00</date><text>Zásilka v přepravě.</text>"
            "<postcode>60200</postcode><postoffice>Brno 2</postoffice></state>"
            "</states></parcel>"
            "<parcel id=\"XX\"><note/><attributes/></parcel>" // first child is not attributes: skipped
            "<other id=\"YY\"><attributes/></other>"
            "</parcelHistory>")
            .toUtf8();
    const QString page = BuildParcelPage(answer);

    EXPECT_TRUE(
        page.startsWith("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n  <title>Informace o zásilce</title>\r\n"));
    EXPECT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));
    EXPECT_TRUE(page.contains("      <td>RR123456785CZ</td>\r\n      <td>RR</td>\r\n      <td>0.21</td>\r\n"
                              "      <td>CZK</td>\r\n      <td>0</td>\r\n      <td>15</td>\r\n    </tr>"));
    EXPECT_FALSE(page.contains("XX")) << "a parcel whose first child is not attributes is skipped";
    EXPECT_FALSE(page.contains("YY"));
    // The summary row has 6 cells and each of the 3 states has 4, so 18 cells in all; any cell
    // from a skipped entry would raise the count.
    EXPECT_EQ(page.count("<td>"), 6 + 3 * 4);
    // A state without a post code gives empty cells, and the rows keep the answer's order.
    EXPECT_TRUE(page.contains("<td>Obdrženy údaje k zásilce.</td>\r\n      <td></td>\r\n      <td></td>"));
    // The states must appear in answer order: the second state's text comes after a non-zero
    // offset and before the third's.
    const int a = page.indexOf("převzata"), b = page.indexOf("v přepravě");
    EXPECT_TRUE(a > 0 && b > a);
    EXPECT_TRUE(page.contains("  <h2>Stavy zásilky</h2>"));
}

// Each unusable answer still gives the full page frame: both headings and two tables, each holding
// only its header row.
TEST(ParcelPage, AnswersThatAreNotUsableGiveEmptyTables)
{
    // Nested deeper than any answer may be, around a parcel that must not show.
    const QByteArray tooDeep = "<parcelHistory><parcel id=\"RR9\"><attributes/></parcel>" +
                               QByteArray("<x>").repeated(65) + QByteArray("</x>").repeated(65) +
                               "</parcelHistory>";
    for (const QByteArray& answer :
         {QByteArray("Service Unavailable"), QByteArray(), QByteArray("<parcelHistory/>"),
          QByteArray("<parcelHistory><parcel id=\"RR1\"><attributes/></parcel></parcelHistory>"), tooDeep}) {
        SCOPED_TRACE(answer.toStdString());
        const QString page = BuildParcelPage(answer);
        EXPECT_TRUE(page.contains("<h1>Informace o zásilce</h1>"));
        EXPECT_TRUE(page.contains("<h2>Stavy zásilky</h2>"));
        EXPECT_EQ(page.count("<table>"), 2);
        EXPECT_EQ(page.count("</table>"), 2);
        // Only the answer with parcel RR1 adds a summary row. The 65-deep nesting rejects its
        // whole answer, so even its well-formed RR9 parcel adds no row.
        EXPECT_EQ(page.count("<tr>"), answer.contains("RR1") ? 3 : 2);
    }
}

TEST(ParcelPage, PostingNumberGoesIntoTheQueryUnchanged)
{
    struct Case
    {
        QString host;
        QString number;
        QString url;
    };
    // The host may end with a slash or not; either way the path joins it with exactly one slash.
    const Case cases[] = {
        {"https://sledovani.example.cz", "RR123456785CZ",
         "https://sledovani.example.cz/services/ParcelHistory/getDataAsXml?idParcel=RR123456785CZ"},
        {"https://127.0.0.1:4443/", "DR0012345678Y",
         "https://127.0.0.1:4443/services/ParcelHistory/getDataAsXml?idParcel=DR0012345678Y"},
        // A stored value cannot smuggle in further parameters.
        {"https://h", "RR1&type=2#x",
         "https://h/services/ParcelHistory/getDataAsXml?idParcel=RR1%26type%3D2%23x"},
    };
    // The fully encoded form shows that '&', '=' and '#' in the number are percent-encoded, so
    // they stay inside the idParcel value.
    for (const Case& c : cases)
        EXPECT_EQ(ParcelHistoryUrl(c.host, c.number).toString(QUrl::FullyEncoded), c.url);
}
