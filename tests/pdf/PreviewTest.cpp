/*
 * Tests the address-preview helpers that judge whether a cut-out is blank, crop windows out of
 * rendered pages, size and write the cut-out bitmaps, and the TPreviewAddress worker that runs
 * them on a working copy of the letter. Cut-out tests copy a fixture into a temporary folder the
 * way the worker does, and then pass both the copy and its source. The reuse test depends on the
 * source path, not on the copy's name, deciding whether a page rendered earlier can be used again.
 * The worker tests check its final state and error codes and the files it leaves behind or
 * removes.
 */
#include "pdf/AddressWindows.h"
#include "pdf/PreviewAddress.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace kres::pdf;

// Builds the path of a named file in the "pdf" folder under the shared test data directory.
QString Fixture(const char* name)
{
    return QDir(kres::test::TestDataDir()).filePath(QStringLiteral("pdf/") + QLatin1String(name));
}

// A working copy N of `fixture` under `name` in `dir`, as the worker makes it.
QString WorkingCopy(const QTemporaryDir& dir, const char* fixture, const QString& name,
                    QString* source = nullptr)
{
    // The copy is placed in `dir` under `name`; when `source` is given, the fixture path is also
    // returned through it.
    const QString n = dir.filePath(name);
    // QFile::copy does not overwrite, so an earlier copy with the same name is removed first.
    QFile::remove(n);
    QFile::copy(Fixture(fixture), n);
    if (source)
        *source = Fixture(fixture);
    return n;
}

// A 100 x 100 picture in colour `c` whose top rows are black. Each row is 1 % of the picture, so
// darkPercent 25 blackens 25 rows.
QImage Filled(QColor c, double darkPercent)
{
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(c);
    QPainter p(&img);
    // int() truncates, so only whole rows are painted.
    p.fillRect(QRect(0, 0, 100, int(darkPercent)), Qt::black);
    return img;
}

// From these cases: a pixel counts as near white only when its red is above 230 and its green is
// above 200; a window of 99 % near-white pixels is blank and one of 98 % is not.
TEST(PreviewBlank, NearWhiteShare)
{
    const struct
    {
        QColor paper;
        double dark;
        bool blank;
    } cases[] = {
        {Qt::white, 0, true},
        {QColor(240, 220, 150), 0, true},  // yellowish paper is still paper
        {Qt::white, 1, true},              // 99 % white
        {Qt::white, 2, false},             // 98 % white
        {QColor(230, 230, 230), 0, false}, // red not above 230
        {QColor(255, 200, 255), 0, false}, // green not above 200
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.paper.name().toStdString() << " dark " << c.dark);
        EXPECT_EQ(IsBlankWindow(Filled(c.paper, c.dark)), c.blank);
    }
    // With 25 of 100 rows black, 75 % of the pixels are white.
    EXPECT_DOUBLE_EQ(WhiteShare(Filled(Qt::white, 25)), 75.0);
}

// Any part of the crop that lies outside the page is filled white, and a crop of zero width gives
// a null image.
TEST(PreviewBlank, CropBeyondThePageIsPaper)
{
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(Qt::black);
    // Only the 20 x 10 corner from 80,90 to the page edge is inside the page; the rest of the 40 x
    // 20 crop lies beyond it.
    const QImage crop = CropWindow(page, QRect(80, 90, 40, 20));
    ASSERT_EQ(crop.size(), QSize(40, 20));
    // The crop comes back as RGB888 although the page is RGB32.
    EXPECT_EQ(crop.format(), QImage::Format_RGB888);
    EXPECT_EQ(crop.pixelColor(5, 5), QColor(Qt::black));
    // x 30 in the crop is x 110 on the page, which lies beyond the right edge, so the pixel is
    // white.
    EXPECT_EQ(crop.pixelColor(30, 5), QColor(Qt::white));
    EXPECT_EQ(crop.pixelColor(5, 15), QColor(Qt::white));
    // An empty rectangle gives a null image, not a 0 x 10 one.
    EXPECT_TRUE(CropWindow(page, QRect(0, 0, 0, 10)).isNull());
}

// The cut-out target sizes grow with ppi: at 96 ppi the address area is 274 x 104 pixels, about
// 72.5 x 27.5 mm.
TEST(PreviewCutOut, ScaledSizes)
{
    EXPECT_EQ(ScaledAdrSize(96), QSize(274, 104));
    EXPECT_EQ(ScaledOdsSize(96), QSize(281, 162));
    EXPECT_EQ(ScaledAdrSize(150), QSize(428, 163));
    EXPECT_EQ(ScaledOdsSize(144), QSize(422, 243));
}

TEST(PreviewCutOut, EmptyAddressWindowIsBlankAndPrintedOneIsNot)
{
    QTemporaryDir tmp;
    QString src, path;
    QString n = WorkingCopy(tmp, "preview_blank.pdf", QStringLiteral("prazdny.pdf"), &src);
    // A blank address window gives vrBlank, sets no path and leaves neither the page picture nor
    // an address bitmap behind.
    EXPECT_EQ(AddressCutOut(n, src, kStandardAdrWindowMm, 96, path), vrBlank);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(n + QStringLiteral(".jpg")));
    EXPECT_FALSE(QFileInfo::exists(n + QStringLiteral("_adr.bmp")));

    n = WorkingCopy(tmp, "preview_address.pdf", QStringLiteral("adresa.pdf"), &src);
    // The address bitmap is written next to the working copy under the copy's name plus
    // "_adr.bmp".
    ASSERT_EQ(AddressCutOut(n, src, kStandardAdrWindowMm, 96, path), vrOk);
    EXPECT_EQ(path, n + QStringLiteral("_adr.bmp"));
    const QImage adr(path);
    // round(71 x 96/25.4) = 268 and round(27 x 96/25.4) = 102, both within 274 x 104, so the crop
    // keeps its own size.
    EXPECT_EQ(adr.size(), QSize(268, 102)); // 71 x 27 mm at 96 ppi, small enough to stay
    EXPECT_FALSE(IsBlankWindow(adr));

    // The sender cut-out is never judged blank and lands beside it.
    ASSERT_EQ(SenderCutOut(n, src, kStandardOdsWindowMm, 96, path), vrOk);
    EXPECT_EQ(path, n + QStringLiteral("_ods.bmp"));
    // 272 x 140 pixels is about 72 x 37 mm at 96 ppi.
    EXPECT_EQ(QImage(path).size(), QSize(272, 140));
}

// A window larger than the envelope area is resized to exactly the scaled area size, even when its
// shape differs.
TEST(PreviewCutOut, LargeOwnWindowIsScaledToTheEnvelopeArea)
{
    QTemporaryDir tmp;
    QString src, path;
    const QString n = WorkingCopy(tmp, "preview_custom.pdf", QStringLiteral("vlastni.pdf"), &src);
    // 90 x 50 mm at 96 ppi is 340 x 189 pixels.
    ASSERT_EQ(AddressCutOut(n, src, QRect(20, 45, 90, 50), 96, path), vrOk);
    // The 340 x 189 crop is set to 274 x 104, which does not keep its 1.8 aspect ratio.
    EXPECT_EQ(QImage(path).size(), QSize(274, 104));
    ASSERT_EQ(SenderCutOut(n, src, QRect(120, 5, 80, 50), 150, path), vrOk);
    EXPECT_EQ(QImage(path).size(), ScaledOdsSize(150));
}

// The rendered page picture is kept beside the working copy, and it is reused only while the
// source path stays the same.
TEST(PreviewCutOut, RenderedPageIsReusedOnlyForTheSameSource)
{
    QTemporaryDir tmp;
    QString src, path;
    const QString n = WorkingCopy(tmp, "preview_address.pdf", QStringLiteral("dopis.pdf"), &src);
    ASSERT_EQ(AddressCutOut(n, src, kStandardAdrWindowMm, 96, path), vrOk);
    // The page picture is the working copy's name plus ".jpg".
    const QDateTime first = QFileInfo(n + QStringLiteral(".jpg")).lastModified();
    // The pause makes any rewrite of the picture show a later modification time.
    QThread::msleep(30);
    ASSERT_EQ(SenderCutOut(n, src, kStandardOdsWindowMm, 96, path), vrOk);
    // The sender cut-out used the existing picture and did not write it again.
    EXPECT_EQ(QFileInfo(n + QStringLiteral(".jpg")).lastModified(), first);

    // Another letter with the same file name: its own page, not the picture
    // of the first one (whose window held an address).
    QTemporaryDir other;
    // The same file name in another folder gives the same working-copy name but a different source
    // path.
    const QString otherSource = other.filePath(QStringLiteral("dopis.pdf"));
    QFile::copy(Fixture("preview_blank.pdf"), otherSource);
    QFile::remove(n);
    QFile::copy(otherSource, n);
    // The blank letter is judged from its own page; reusing the earlier picture would have given
    // vrOk.
    EXPECT_EQ(AddressCutOut(n, otherSource, kStandardAdrWindowMm, 96, path), vrBlank);
}

// A file that cannot be rendered gives vrNoImage for both cut-outs.
TEST(PreviewCutOut, UnrenderablePdfGivesMissingPicture)
{
    QTemporaryDir tmp;
    QString src, path;
    const QString n = WorkingCopy(tmp, "notpdf.pdf", QStringLiteral("spatny.pdf"), &src);
    EXPECT_EQ(AddressCutOut(n, src, kStandardAdrWindowMm, 96, path), vrNoImage);
    EXPECT_EQ(SenderCutOut(n, src, kStandardOdsWindowMm, 96, path), vrNoImage);
}

// Pages too large for the pixel budget give vrNoImage at both 96 and 192 ppi, and no page picture
// is written.
TEST(PreviewCutOut, PagesBeyondThePixelBudgetGiveNoPictureAndWriteNothingLarge)
{
    QTemporaryDir tmp;
    for (const char* f : {"hostile_page_14400.pdf", "hostile_page_99999.pdf"}) {
        SCOPED_TRACE(f);
        QString src, path;
        const QString n = WorkingCopy(tmp, f, QLatin1String(f), &src);
        EXPECT_EQ(AddressCutOut(n, src, kStandardAdrWindowMm, 96, path), vrNoImage);
        // Double the ppi makes the page four times as many pixels, and it is still refused.
        EXPECT_EQ(SenderCutOut(n, src, kStandardOdsWindowMm, 192, path), vrNoImage);
        EXPECT_FALSE(QFileInfo::exists(n + QStringLiteral(".jpg")));
    }
    // Adds up every file left in the folder; only the two working copies should be there.
    qint64 written = 0;
    for (const QFileInfo& fi : QDir(tmp.path()).entryInfoList(QDir::Files))
        written += fi.size();
    EXPECT_LT(written, 64 * 1024); // the two working copies
}

// When the letter already lies in the working folder, the working copy's path is the letter
// itself, and running and destroying the preview leaves its bytes unchanged.
TEST(PreviewRunInPlace, LetterLyingInTheTemporaryFolderIsNeverDeleted)
{
    QTemporaryDir tmp;
    const QString letter = tmp.filePath(QStringLiteral("dopis.pdf"));
    ASSERT_TRUE(QFile::copy(Fixture("preview_address.pdf"), letter));
    const QByteArray original = kres::test::ReadFile(letter);
    {
        // The empty logo name is fine because neither mode uses a logo; the same folder is both
        // the working folder and the logo folder.
        TPreviewAddress preview(letter, 96, oVyrez, aVyrez, QString(), tmp.path(), tmp.path());
        ASSERT_EQ(preview.FileName(), letter);
        bool finished = false;
        QObject::connect(&preview, &TWorkerOwner::ThreadFinished, [&] { finished = true; });
        preview.Start();
        ASSERT_TRUE(kres::test::WaitFor([&] { return finished; }, 30000));
        // Both cut-outs succeed on the letter in place.
        EXPECT_EQ(preview.State(), dtsFinished);
        EXPECT_EQ(preview.ADRErrorNumber(), vrOk);
        EXPECT_EQ(preview.ODSErrorNumber(), vrOk);
    }
    EXPECT_EQ(kres::test::ReadFile(letter), original);

    // Chosen through a link elsewhere, so that the working copy's name is
    // the letter itself: it stays as it was.
    QTemporaryDir elsewhere;
    // A link in another folder with the same file name, so the working copy name once more points
    // at the letter.
    const QString link = elsewhere.filePath(QStringLiteral("dopis.pdf"));
    ASSERT_TRUE(QFile::link(letter, link));
    {
        // A scope of its own, so the preview is destroyed before the letter is compared again.
        TPreviewAddress preview(link, 96, oNeni, aVyrez, QString(), tmp.path(), tmp.path());
        bool finished = false;
        QObject::connect(&preview, &TWorkerOwner::ThreadFinished, [&] { finished = true; });
        preview.Start();
        ASSERT_TRUE(kres::test::WaitFor([&] { return finished; }, 30000));
        EXPECT_EQ(preview.State(), dtsFinished);
    }
    EXPECT_EQ(kres::test::ReadFile(letter), original);
}

// Table row for PreviewRun: the source, the modes, whether the logo file exists, and the expected
// state, codes and pictures.
struct RunCase
{
    const char* name;
    // The test builds a path in its temporary folder and never creates the file.
    const char* fixture; // nullptr: a source that does not exist
    TTypeADR adr;
    TTypeODS ods;
    bool logoExists;
    // The worker's final state; adrCode and odsCode are the values expected from ADRErrorNumber
    // and ODSErrorNumber.
    TThreadState state;
    int adrCode;
    int odsCode;
    bool adrPicture;
    bool odsPicture;
};

// Makes gtest print a failing parameter by its name.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

// Parameterised by RunCase; it has no state of its own.
class PreviewRun : public ::testing::TestWithParam<RunCase>
{
};

// Runs the worker for each case and checks its state, codes and preview files, that it finished
// exactly once, and that the working copy is removed with the preview.
TEST_P(PreviewRun, ReportsTheCutOutsOnTheOwnersThread)
{
    const RunCase& c = GetParam();
    QTemporaryDir tmp;
    // Separate working and logo folders, so the test can tell which folder each preview file comes
    // from.
    const QString tmpDir = tmp.filePath(QStringLiteral("tmp"));
    const QString logoDir = tmp.filePath(QStringLiteral("loga"));
    QDir().mkpath(tmpDir);
    QDir().mkpath(logoDir);
    if (c.logoExists) {
        QImage logo(120, 60, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        logo.save(logoDir + QStringLiteral("/logo.png"));
    }
    // The case with no fixture points at a file that is never created.
    const QString source = c.fixture ? Fixture(c.fixture) : tmp.filePath(QStringLiteral("chybi.pdf"));

    QStringList states;
    int finished = 0;
    QString workingCopy;
    {
        // The sender mode is passed before the address mode.
        TPreviewAddress preview(source, 96, c.ods, c.adr, QStringLiteral("logo.png"), tmpDir, logoDir);
        preview.SetAdrPoz(QRect(20, 45, 90, 50));
        preview.SetOdsPoz(QRect(120, 5, 80, 40));
        // Every state change is recorded as text; the test does not check the list.
        QObject::connect(&preview, &TWorkerOwner::StateChanged, [&](int s) { states << QString::number(s); });
        QObject::connect(&preview, &TWorkerOwner::ThreadFinished, [&] { ++finished; });
        workingCopy = preview.FileName();
        // The working copy is named after the source's file name in the working folder, and that
        // name is fixed before Start.
        EXPECT_EQ(workingCopy, tmpDir + QLatin1Char('/') + QFileInfo(source).fileName());
        preview.Start();
        ASSERT_TRUE(kres::test::WaitFor([&] { return finished > 0; }, 30000));
        EXPECT_EQ(preview.State(), c.state);
        // Once finished, the worker reports aiStop.
        EXPECT_EQ(preview.AIState(), aiStop);
        EXPECT_EQ(preview.ADRErrorNumber(), c.adrCode);
        EXPECT_EQ(preview.ODSErrorNumber(), c.odsCode);
        EXPECT_EQ(QFileInfo::exists(preview.PreviewAdr()), c.adrPicture);
        EXPECT_EQ(QFileInfo::exists(preview.PreviewOds()), c.odsPicture);
        // In logo mode the sender preview is the logo file itself, not a copy of it.
        if (c.ods == oLogo && c.logoExists) {
            EXPECT_EQ(preview.PreviewOds(), logoDir + QStringLiteral("/logo.png"));
        }
    }
    // Counted after destruction, so a second ThreadFinished sent during teardown would also fail
    // the test.
    EXPECT_EQ(finished, 1);
    // The working copy is deleted when the preview is destroyed.
    EXPECT_FALSE(QFileInfo::exists(workingCopy)); // the copy goes with the preview
}

// In these cases a blank address gives vrBlank with a sender picture still made, a missing logo or
// source gives dtsFailed with both codes 0, and a bad PDF fails only the address window.
INSTANTIATE_TEST_SUITE_P(
    Modes, PreviewRun,
    ::testing::Values(
        RunCase{"windows", "preview_address.pdf", aVyrez, oVyrez, false, dtsFinished, 0, 0, true, true},
        RunCase{"blank", "preview_blank.pdf", aVyrez, oVyrez, false, dtsFinished, vrBlank, 0, false, true},
        RunCase{"own_positions", "preview_custom.pdf", aPozice, oPozice, false, dtsFinished, 0, 0, true,
                true},
        RunCase{"text_and_logo", "preview_address.pdf", aText, oLogo, true, dtsFinished, 0, 0, false, true},
        RunCase{"logo_missing", "preview_address.pdf", aNeni, oLogo, false, dtsFailed, 0, 0, false, false},
        RunCase{"nothing_shown", "preview_address.pdf", aNeni, oNeni, false, dtsFinished, 0, 0, false, false},
        RunCase{"not_a_pdf", "notpdf.pdf", aVyrez, oText, false, dtsFinished, vrNoImage, 0, false, false},
        RunCase{"source_missing", nullptr, aVyrez, oVyrez, false, dtsFailed, 0, 0, false, false}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

} // namespace
