#include "pdf/GsRender.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QString Fixture(const char* name)
{
    return QDir(kres::test::TestDataDir()).filePath(QStringLiteral("pdf/") + QLatin1String(name));
}

// Share of pixels darker than mid grey inside `r`, in per cent.
double DarkShare(const QImage& img, const QRect& r)
{
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++dark;
    return 100.0 * dark / (r.width() * r.height());
}

// mm from the top-left corner to pixels at `dpi`.
QRect Mm(double x, double y, double w, double h, int dpi)
{
    auto px = [dpi](double mm) { return int(mm * dpi / 25.4); };
    return QRect(px(x), px(y), px(w), px(h));
}

TEST(Render, A4PageGivesBitmapOfPageSizeWithTheTextWhereItWasPrinted)
{
    QTemporaryDir tmp;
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
    EXPECT_EQ(DarkShare(img, Mm(10, 150, 190, 140, 150)), 0.0);
}

TEST(Render, JpegAtScreenResolution)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("dopis.pdf"));
    ASSERT_EQ(
        RenderFirstPage(Fixture("a4_landscape.pdf"), out, QStringLiteral(".jpg"), QStringLiteral("jpeg"), 96),
        0);
    const QImage img(out + QStringLiteral(".jpg"));
    EXPECT_EQ(img.size(), QSize(1123, 794));
}

TEST(Render, OnlyTheFirstPageIsRendered)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("mix"));
    ASSERT_EQ(
        RenderFirstPage(Fixture("mixed.pdf"), out, QStringLiteral(".bmp"), QStringLiteral("bmp16m"), 72), 0);
    EXPECT_EQ(QImage(out + QStringLiteral(".bmp")).size(), QSize(595, 842));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
}

TEST(Render, FilesThatCannotBeRenderedGiveAnErrorAndNoPicture)
{
    QTemporaryDir tmp;
    for (const char* f :
         {"notpdf.pdf", "empty.pdf", "encrypted_user.pdf", "does_not_exist.pdf", "hostile_count.pdf"}) {
        SCOPED_TRACE(f);
        const QString out = tmp.filePath(QLatin1String(f));
        // A picture of an earlier run must not pass for this one.
        kres::test::WriteFile(out + QStringLiteral(".bmp"), "stary obrazek");
        EXPECT_EQ(RenderFirstPage(Fixture(f), out, QStringLiteral(".bmp"), QStringLiteral("bmp16m"), 72),
                  gsInitFailed);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".bmp")));
    }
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
        EXPECT_TRUE(rc == gsOk || rc == gsInitFailed) << rc;
    }
}

TEST(Render, OutputNamesAreTakenLiterally)
{
    // '%' would otherwise be a page-number template and '-' a switch.
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("-sleva 50%d"));
    ASSERT_EQ(
        RenderFirstPage(Fixture("letter.pdf"), out, QStringLiteral(".bmp"), QStringLiteral("bmp16m"), 36), 0);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral(".bmp")));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);

    const QStringList args = kres::pdf::GsArguments(QStringLiteral("rel/-x.pdf"), QStringLiteral("/t/a%b"),
                                                    QStringLiteral("jpeg"), 96);
    ASSERT_EQ(args.size(), 12);
    EXPECT_EQ(args[2], QStringLiteral("-dSAFER"));
    EXPECT_EQ(args[5], QStringLiteral("-r96"));
    EXPECT_EQ(args[6], QStringLiteral("-sDEVICE=jpeg"));
    EXPECT_EQ(args[10], QStringLiteral("-sOUTPUTFILE=/t/a%%b"));
    EXPECT_TRUE(args[11].startsWith(QLatin1Char('/')));
}

TEST(Render, TwoThreadsRenderAtOnce)
{
    QTemporaryDir tmp;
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
    EXPECT_EQ(QImage(tmp.filePath(QStringLiteral("0.jpg"))).size(), QSize(827, 1169));
    EXPECT_EQ(QImage(tmp.filePath(QStringLiteral("1.jpg"))).size(), QSize(850, 1100));
}

} // namespace
