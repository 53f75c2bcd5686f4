/*
 * Checks the address-window rules. CheckWindowMm and CheckWindowPx return 0 for a window that
 * fits, 1 when a field is missing or not a plain whole number, 2 when it is too wide and 3 when it
 * is too tall, testing height before width. The millimetre and pixel conversions at 150 dpi are
 * checked as well, along with the helpers that turn a TBrelkPozice record into text fields.
 */
#include "pdf/AddressWindows.h"

#include <gtest/gtest.h>

namespace {

using namespace kres::pdf;

// The raw text fields as typed, the window type and the expected check result.
struct WindowCase
{
    const char* x;
    const char* y;
    const char* w;
    const char* h;
    int type;
    int expected;
};

TEST(Windows, CheckInMillimetres)
{
    // okOdesilatel allows at most 80 x 50 mm and okAdresat 90 mm of width, and one millimetre over
    // gives 2 or 3. A zero or empty field, letters, a minus sign or a decimal point give 1.
    const WindowCase cases[] = {
        {"7", "2", "80", "50", okOdesilatel, 0},    {"7", "2", "81", "50", okOdesilatel, 2},
        {"7", "2", "80", "51", okOdesilatel, 3},    {"7", "2", "81", "51", okOdesilatel, 3}, // height first
        {"117", "50", "90", "50", okAdresat, 0},    {"117", "50", "91", "27", okAdresat, 2},
        {"150", "50", "90", "27", okAdresat, 0},    // past the page edge: not checked
        {"050", "007", "090", "027", okAdresat, 0}, // leading zeros
        {"0", "2", "10", "10", okOdesilatel, 1},    {"", "2", "10", "10", okAdresat, 1},
        {"1", "2", "x", "10", okAdresat, 1},        {"1", "-2", "10", "10", okAdresat, 1},
        {"1", "2", "1.5", "10", okAdresat, 1},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x << "/" << c.y << "/" << c.w << "/" << c.h << " type " << c.type);
        const QString x = QString::fromLatin1(c.x), y = QString::fromLatin1(c.y),
                      w = QString::fromLatin1(c.w), h = QString::fromLatin1(c.h);
        EXPECT_EQ(CheckWindowMm(x, y, w, h, c.type), c.expected);
        // PositionsEntered is true exactly when the check did not report code 1.
        EXPECT_EQ(PositionsEntered(x, y, w, h), c.expected != 1);
    }
}

TEST(Windows, CheckInPixels)
{
    // All four position fields hold a valid 10, so only the pixel size decides the result.
    const QString e = QStringLiteral("10");
    const struct
    {
        int type;
        double h;
        double w;
        int expected;
    } cases[] = {
        {okOdesilatel, 295, 472, 0}, {okOdesilatel, 295.28, 472.44, 0}, {okOdesilatel, 295, 473, 2},
        {okOdesilatel, 296, 100, 3}, {okAdresat, 295, 531, 0},          {okAdresat, 295, 531.5, 0},
        {okAdresat, 295, 532, 2},    {okAdresat, 300, 600, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.w << "x" << c.h);
        // h is passed before w. 80 mm is about 472.44 px and 50 mm about 295.28 px; values at
        // these sizes pass and one pixel more fails.
        EXPECT_EQ(CheckWindowPx(e, e, e, e, c.type, c.h, c.w), c.expected);
    }
    // A missing field takes precedence over size: the result is code 1 even for a tiny window.
    EXPECT_EQ(CheckWindowPx(e, e, QString(), e, okAdresat, 10, 10), 1);
}

TEST(Windows, MillimetresAndPixelsAt150Dpi)
{
    const struct
    {
        int mm;
        int px;
    } there[] = {{80, 472}, {90, 531}, {50, 295}, {71, 419}, {0, 0}, {210, 1240}};
    // MmToPx rounds to the nearest pixel: 80 mm is 472.44 px and 71 mm is 419.29 px.
    for (const auto& c : there)
        EXPECT_EQ(MmToPx(c.mm), c.px) << c.mm;
    const struct
    {
        int px;
        int mm;
    } back[] = {{472, 80},
                {531, 90},
                {295, 50},
                {600, 102},
                // 375 px and 1125 px are exactly 63.5 and 190.5 mm: half to even.
                {375, 64},
                {1125, 190}};
    // 600 px is 101.6 mm and becomes 102, so PxToMm rounds rather than truncates.
    for (const auto& c : back)
        EXPECT_EQ(PxToMm(c.px), c.mm) << c.px;
    // With an explicit dpi, 90*96/25.4 = 340.16 and 50*96/25.4 = 188.98, which round to 340 and
    // 189.
    EXPECT_EQ(MmToPx(90, 96), 340);
    EXPECT_EQ(MmToPx(50, 96), 189);
    // Each component is converted on its own: 117, 71 and 27 mm at 96 dpi are 442.2, 268.3 and
    // 102.05.
    EXPECT_EQ(MmRectToPx(QRect(117, 50, 71, 27), 96), QRect(442, 189, 268, 102));
}

TEST(Windows, FieldsAndRecords)
{
    // Leading zeros and surrounding spaces are accepted, while a sign or digits from other scripts
    // give -1.
    EXPECT_EQ(FieldValue(QStringLiteral("050")), 50);
    EXPECT_EQ(FieldValue(QStringLiteral(" 7 ")), 7);
    EXPECT_EQ(FieldValue(QStringLiteral("+7")), -1);
    EXPECT_EQ(FieldValue(QStringLiteral("٣")), -1); // digits of other scripts are not ours
    TBrelkPozice p;
    p.ADR_x = 117;
    p.ADR_y = 50;
    p.ADR_width = 71;
    p.ADR_height = 27;
    EXPECT_EQ(AdrFields(p), (TWindowFields{"117", "50", "71", "27"}));
    EXPECT_EQ(AdrFields(p).toMmRect(), QRect(117, 50, 71, 27));
    // Only the ADR members were set, so the ODS fields hold the record's default zeros.
    EXPECT_EQ(OdsFields(p), (TWindowFields{"0", "0", "0", "0"}));
    // Fields that are not numbers become 0 in the rectangle.
    EXPECT_EQ((TWindowFields{"a", "", "5", "6"}).toMmRect(), QRect(0, 0, 5, 6));
}

} // namespace
