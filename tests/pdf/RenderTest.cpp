/*
 * Drives RenderFirstPage end to end on fixture PDFs and checks the pictures it writes: their pixel
 * size, where ink lands, and that failures leave no file behind. Each test works in its own
 * QTemporaryDir. It passes an output base name plus an extension that the renderer appends, so the
 * picture is read back from base + extension. The test also checks the argument list built by
 * GsArguments, the first-page size from FirstPageSizePt and the pixel budget from RenderPixels. On
 * failure, LastGsOutput is printed to show what the interpreter reported.
 */
#include "pdf/GsRender.h"
#include "pdf/RenderLimits.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

// Fixtures live under pdf/ in the test data folder, and the name is appended as given.
QString Fixture(const char* name)
{
    return QDir(kres::test::TestDataDir()).filePath(QStringLiteral("pdf/") + QLatin1String(name));
}

// Share of pixels darker than mid grey inside `r`, in per cent.
double DarkShare(const QImage& img, const QRect& r)
{
    int dark = 0;
    // Both edges are inclusive, because QRect's bottom() and right() are one less than top +
    // height and left + width.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++dark;
    return 100.0 * dark / (r.width() * r.height());
}

// mm from the top-left corner to pixels at `dpi`.
QRect Mm(double x, double y, double w, double h, int dpi)
{
    // Truncates toward zero, and x, y, w and h are each converted on their own: 21 mm at 150 dpi
    // is 21*150/25.4 = 124.0, so 124 px.
    auto px = [dpi](double mm) { return int(mm * dpi / 25.4); };
    return QRect(px(x), px(y), px(w), px(h));
}

TEST(Render, A4PageGivesBitmapOfPageSizeWithTheTextWhereItWasPrinted)
{
    QTemporaryDir tmp;
    // A base name without an extension; the renderer adds ".bmp" to it.
    const QString out = tmp.filePath(QStringLiteral("strana"));
    ASSERT_EQ(RenderFirstPage(Fixture("a4_portrait.pdf"), out, QStringLiteral(".bmp"),
                              QStringLiteral("bmp16m"), 150),
              0)
        << kres::pdf::LastGsOutput().toStdString();
    QImage img(out + QStringLiteral(".bmp"));
    ASSERT_FALSE(img.isNull());
    // 595.276 x 841.89 points at 150 dpi.
    EXPECT_EQ(img.size(), QSize(1240, 1754));
    EXPECT_EQ(img.depth(), 32); // loaded from a 24-bit file into a 32-bit image
    // The solid bar (20, 50, 80 x 10 mm) is black, the heading at (20, 20) is
    // inked, and the lower half of the page is blank.
    EXPECT_GT(DarkShare(img, Mm(21, 51, 78, 8, 150)), 99.0);
    EXPECT_GT(DarkShare(img, Mm(20, 20, 70, 12, 150)), 15.0);
    // Exactly zero: a single dark pixel in the blank lower half fails the test.
    EXPECT_EQ(DarkShare(img, Mm(10, 150, 190, 140, 150)), 0.0);
}

TEST(Render, JpegAtScreenResolution)
{
    QTemporaryDir tmp;
    // The base name already ends in .pdf, and the picture becomes dopis.pdf.jpg, so the extension
    // is appended rather than replacing the suffix.
    const QString out = tmp.filePath(QStringLiteral("dopis.pdf"));
    ASSERT_EQ(
        RenderFirstPage(Fixture("a4_landscape.pdf"), out, QStringLiteral(".jpg"), QStringLiteral("jpeg"), 96),
        0);
    const QImage img(out + QStringLiteral(".jpg"));
    // Landscape A4 at 96 dpi: 841.89*96/72 = 1122.5 and 595.276*96/72 = 793.7, giving 1123 x 794.
    EXPECT_EQ(img.size(), QSize(1123, 794));
}

TEST(Render, OnlyTheFirstPageIsRendered)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("mix"));
    ASSERT_EQ(
        RenderFirstPage(Fixture("mixed.pdf"), out, QStringLiteral(".bmp"), QStringLiteral("bmp16m"), 72), 0);
    // At 72 dpi one point is one pixel, so the first page comes out 595 x 842.
    EXPECT_EQ(QImage(out + QStringLiteral(".bmp")).size(), QSize(595, 842));
    // A single file in the folder means no picture was written for any later page.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
}

TEST(Render, FilesThatCannotBeRenderedGiveAnErrorAndNoPicture)
{
    QTemporaryDir tmp;
    // Unreadable, empty, password-protected, absent and hostile_count inputs all report the same
    // gsInitFailed code.
    for (const char* f :
         {"notpdf.pdf", "empty.pdf", "encrypted_user.pdf", "does_not_exist.pdf", "hostile_count.pdf"}) {
        SCOPED_TRACE(f);
        const QString out = tmp.filePath(QLatin1String(f));
        // A picture of an earlier run must not pass for this one.
        kres::test::WriteFile(out + QStringLiteral(".bmp"), "stary obrazek");
        EXPECT_EQ(RenderFirstPage(Fixture(f), out, QStringLiteral(".bmp"), QStringLiteral("bmp16m"), 72),
                  gsInitFailed);
        // The stale picture written before the call must be gone, so a failed render also removes
        // earlier output of the same name.
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".bmp")));
    }
    // An unknown output device fails the same way, even for a readable PDF.
    EXPECT_EQ(RenderFirstPage(Fixture("a4_portrait.pdf"), tmp.filePath(QStringLiteral("x")),
                              QStringLiteral(".bmp"), QStringLiteral("no_such_device"), 72),
              gsInitFailed);
}

TEST(Render, HostileFilesEndWithoutHarm)
{
    QTemporaryDir tmp;
    for (const char* f : {"hostile_loop.pdf", "hostile_attach.pdf", "damaged_xref.pdf", "box_fallback.pdf",
                          "truncated.pdf"}) {
        SCOPED_TRACE(f);
        const int rc = RenderFirstPage(Fixture(f), tmp.filePath(QLatin1String(f)), QStringLiteral(".bmp"),
                                       QStringLiteral("bmp16m"), 72);
        // Only the outcome is pinned: each of these files may render or be refused, but the call
        // must return one of the two codes.
        EXPECT_TRUE(rc == gsOk || rc == gsInitFailed) << rc;
    }
}

TEST(Render, OutputNamesAreTakenLiterally)
{
    // '%' would otherwise be a page-number template and '-' a switch.
    QTemporaryDir tmp;
    // A leading '-' and a %d inside the name; the file must appear under exactly this name and be
    // the only one.
    const QString out = tmp.filePath(QStringLiteral("-sleva 50%d"));
    ASSERT_EQ(
        RenderFirstPage(Fixture("letter.pdf"), out, QStringLiteral(".bmp"), QStringLiteral("bmp16m"), 36), 0);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral(".bmp")));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);

    const QStringList args = kres::pdf::GsArguments(QStringLiteral("rel/-x.pdf"), QStringLiteral("/t/a%b"),
                                                    QStringLiteral("jpeg"), 96, QSizeF(595.276, 841.89));
    // Positions are fixed: 15 entries, with safe mode at index 2, resolution at 5 and the device
    // at 6.
    ASSERT_EQ(args.size(), 15);
    EXPECT_EQ(args[2], QStringLiteral("-dSAFER"));
    EXPECT_EQ(args[5], QStringLiteral("-r96"));
    EXPECT_EQ(args[6], QStringLiteral("-sDEVICE=jpeg"));
    // The paper is fixed at the measured page.
    EXPECT_EQ(args.mid(10, 3),
              (QStringList{QStringLiteral("-dFIXEDMEDIA"), QStringLiteral("-dDEVICEWIDTHPOINTS=595.276"),
                           QStringLiteral("-dDEVICEHEIGHTPOINTS=841.89")}));
    // The output path is kept as given, with only the '%' doubled.
    EXPECT_EQ(args[13], QStringLiteral("-sOUTPUTFILE=/t/a%%b"));
    // The last entry starts with '/': the relative input rel/-x.pdf has been made absolute.
    EXPECT_TRUE(args[14].startsWith(QLatin1Char('/')));
}

TEST(Render, RelativeOutputPathIsTakenFromTheCurrentFolder)
{
    QTemporaryDir tmp;
    const QString saved = QDir::currentPath();
    // Change into tmp so the bare name relativni resolves there.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const int rc = RenderFirstPage(Fixture("letter.pdf"), QStringLiteral("relativni"), QStringLiteral(".bmp"),
                                   QStringLiteral("bmp16m"), 36);
    // The previous folder is restored right after the call, whatever the result, before tmp is
    // removed at the end of the scope.
    QDir::setCurrent(saved);
    EXPECT_EQ(rc, gsOk) << kres::pdf::LastGsOutput().toStdString();
    // US Letter is 612 x 792 points, and at 36 dpi that halves to 306 x 396.
    EXPECT_EQ(QImage(tmp.filePath(QStringLiteral("relativni.bmp"))).size(), QSize(306, 396));
}

TEST(Render, TheDocumentIsNeverItsOwnOutput)
{
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("dopis.pdf"));
    ASSERT_TRUE(QFile::copy(Fixture("letter.pdf"), pdf));
    const QByteArray before = kres::test::ReadFile(pdf);
    // An empty extension makes the output path equal to the input, which must be refused.
    EXPECT_EQ(RenderFirstPage(pdf, pdf, QString(), QStringLiteral("bmp16m"), 36), gsInitFailed);
    ASSERT_TRUE(QFile::link(pdf, tmp.filePath(QStringLiteral("odkaz"))));
    // "odk" + "az" spells the symlink odkaz, which points at the PDF, so this output also reaches
    // the input and is refused.
    EXPECT_EQ(RenderFirstPage(pdf, tmp.filePath(QStringLiteral("odk")), QStringLiteral("az"),
                              QStringLiteral("bmp16m"), 36),
              gsInitFailed);
    // The PDF's bytes are unchanged after both refused calls.
    EXPECT_EQ(kres::test::ReadFile(pdf), before);
}

// Pages that declare kilometres: nothing is rendered, nothing is written.
TEST(Render, PagesBeyondThePixelBudgetAreRefusedWithoutWriting)
{
    QTemporaryDir tmp;
    for (const char* f : {"hostile_page_14400.pdf", "hostile_page_99999.pdf", "hostile_userunit.pdf"}) {
        // Each oversized fixture is tried with two device and dpi pairs.
        for (const auto& [device, dpi] : {std::pair{"bmp16m", 150}, std::pair{"jpeg", 96}}) {
            SCOPED_TRACE(std::string(f) + " " + device);
            const QString out = tmp.filePath(QLatin1String(f));
            kres::test::WriteFile(out + QStringLiteral(".img"), "stary obrazek");
            EXPECT_EQ(RenderFirstPage(Fixture(f), out, QStringLiteral(".img"), QLatin1String(device), dpi),
                      gsPageTooLarge);
            // The folder must end up empty, so the pre-written .img is removed even though nothing
            // is rendered.
            EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
        }
    }
    // An A2 sheet at 150 dpi is within the budget; A1 is not.
    EXPECT_LE(kres::pdf::RenderPixels(QSizeF(1190.55, 1683.78), 150), kres::pdf::kMaxRenderPixels);
    // A1 is about 3508 x 4967 pixels at 150 dpi, so the budget lies between the two sheets.
    EXPECT_GT(kres::pdf::RenderPixels(QSizeF(1683.78, 2383.94), 150), kres::pdf::kMaxRenderPixels);
    // A pixel count too large for qint64 saturates at its maximum instead of overflowing.
    EXPECT_EQ(kres::pdf::RenderPixels(QSizeF(1e300, 1e300), 150), std::numeric_limits<qint64>::max());
}

TEST(Render, FirstPageIsMeasuredAsTheInterpreterLaysItOut)
{
    // ok is the expected return of FirstPageSizePt, and size is compared only when ok is true.
    const struct
    {
        const char* file;
        bool ok;
        QSizeF size;
    } cases[] = {
        {"a4_portrait.pdf", true, {595.276, 841.89}},
        {"rotated.pdf", true, {841.89, 595.276}},       // a quarter turn swaps the sides
        {"cropbox.pdf", true, {595, 842}},              // the media box, not the crop box
        {"box_fallback.pdf", true, {595.276, 841.89}},  // no readable box: A4
        {"hostile_userunit.pdf", true, {75000, 75000}}, // 1000 units of 75 points
        {"hostile_loop.pdf", true, {595.276, 841.89}},
        {"notpdf.pdf", false, {}},
        {"encrypted_user.pdf", false, {}},
        {"no_root.pdf", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QSizeF size;
        EXPECT_EQ(kres::pdf::FirstPageSizePt(Fixture(c.file), size), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(size.width(), c.size.width());
            EXPECT_DOUBLE_EQ(size.height(), c.size.height());
        }
    }
}

TEST(Render, TwoThreadsRenderAtOnce)
{
    QTemporaryDir tmp;
    // -99 marks a thread that never stored its result, which is distinct from the expected 0.
    std::atomic<int> results[2] = {-99, -99};
    const char* files[2] = {"a4_portrait.pdf", "letter.pdf"};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            results[i] = RenderFirstPage(Fixture(files[i]), tmp.filePath(QString::number(i)),
                                         QStringLiteral(".jpg"), QStringLiteral("jpeg"), 100);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    // A4 at 100 dpi is 595.276*100/72 = 826.8 by 841.89*100/72 = 1169.3, giving 827 x 1169; Letter
    // gives exactly 850 x 1100.
    EXPECT_EQ(QImage(tmp.filePath(QStringLiteral("0.jpg"))).size(), QSize(827, 1169));
    EXPECT_EQ(QImage(tmp.filePath(QStringLiteral("1.jpg"))).size(), QSize(850, 1100));
}

} // namespace
