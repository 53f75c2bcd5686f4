/*
 * Tests TPdfInfo against PDF fixture files: page counts and sizes, encryption, A4 checks, page
 * boxes, embedded files and signatures. Each test calls Start with a path and then queries the
 * object. With no Start, or after a failed one, the paper checks give -1 and the page and
 * attachment queries give 0 or empty. A parameterised suite checks per-file totals from one table.
 * Separate tests cover A4 tolerance, rotation, box fallback, number parsing, locale-dependent size
 * texts, extracting attachments, and files with loops, oversized or unwritable attachments, and
 * names aimed outside the target folder.
 */
#include "pdf/PdfInfo.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Only joins paths and checks nothing, so does_not_exist.pdf reaches Start as a missing file.
QString Fixture(const char* name)
{
    return QDir(kres::test::TestDataDir()).filePath(QStringLiteral("pdf/") + QLatin1String(name));
}

// One expected summary per fixture. The two paper counts are -1 whenever no pages could be read.
struct DocCase
{
    const char* file;
    int errCode;
    int pageCount;
    bool encrypted;
    int notA4;     // VerifyFormatPaper
    int hpRefused; // VerifyFormatPaperHP
    int attached;
    int signCount;
};

// gtest looks this up to print a parameter, so failures name the fixture file rather than dumping
// the struct's bytes.
void PrintTo(const DocCase& c, std::ostream* os)
{
    *os << c.file;
}

class PdfInfoDocuments : public ::testing::TestWithParam<DocCase>
{
};

TEST_P(PdfInfoDocuments, ReportsWhatTheFileHolds)
{
    const DocCase& c = GetParam();
    TPdfInfo info;
    info.Start(Fixture(c.file));
    EXPECT_EQ(info.ErrCode(), c.errCode) << info.Err().toStdString();
    EXPECT_EQ(info.PageCount(), c.pageCount);
    EXPECT_EQ(info.IsEncrypted(), c.encrypted);
    EXPECT_EQ(info.VerifyFormatPaper(), c.notA4);
    EXPECT_EQ(info.VerifyFormatPaperHP(), c.hpRefused);
    EXPECT_EQ(info.AttachedCount(), c.attached);
    EXPECT_EQ(info.SignCount(), c.signCount);
    // IsSigned must agree with SignCount for every fixture.
    EXPECT_EQ(info.IsSigned(), c.signCount > 0);
    // FileName returns the path as given, even when opening failed.
    EXPECT_EQ(info.FileName(), Fixture(c.file));
    if (c.errCode == TPdfInfo::kErrCannotOpen) {
        EXPECT_FALSE(info.Err().isEmpty());
    }
    // A version is only required when pages were read; the user-password file has none.
    if (c.errCode == 0 && c.pageCount > 0) {
        EXPECT_FALSE(info.VersionPDF().isEmpty());
    }
}

constexpr int kCannot = TPdfInfo::kErrCannotOpen;

// Owner-password encryption still exposes pages, while user or unknown encryption gives 0 pages
// and -1 from both paper checks. Files that cannot be parsed all report kCannot with no pages.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PdfInfoDocuments,
    ::testing::Values(
        // file, err, pages, encrypted, notA4, hp refused, attached, signatures
        DocCase{"a4_portrait.pdf", 0, 1, false, 0, 0, 0, 0},
        DocCase{"a4_landscape.pdf", 0, 1, false, 0, 1, 0, 0}, DocCase{"letter.pdf", 0, 1, false, 1, 0, 0, 0},
        DocCase{"mixed.pdf", 0, 4, false, 2, 2, 0, 0}, DocCase{"rotated.pdf", 0, 6, false, 2, 1, 0, 0},
        DocCase{"rotate_inherited.pdf", 0, 2, false, 2, 2, 0, 0},
        DocCase{"encrypted_owner.pdf", 0, 2, true, 0, 0, 0, 0},
        DocCase{"encrypted_user.pdf", 0, 0, true, -1, -1, 0, 0},
        DocCase{"encrypted_unknown.pdf", 0, 0, true, -1, -1, 0, 0},
        DocCase{"attachments.pdf", 0, 1, false, 0, 0, 3, 0}, DocCase{"signed.pdf", 0, 1, false, 0, 0, 0, 2},
        DocCase{"damaged_xref.pdf", 0, 2, false, 0, 0, 0, 0},
        DocCase{"truncated.pdf", kCannot, 0, false, -1, -1, 0, 0},
        DocCase{"notpdf.pdf", kCannot, 0, false, -1, -1, 0, 0},
        DocCase{"empty.pdf", kCannot, 0, false, -1, -1, 0, 0},
        DocCase{"does_not_exist.pdf", kCannot, 0, false, -1, -1, 0, 0},
        DocCase{"no_root.pdf", kCannot, 0, false, -1, -1, 0, 0},
        DocCase{"pages1000.pdf", 0, 1000, false, 0, 0, 0, 0},
        // Hostile: every object is entered once; the orphan page has no size.
        // A page referenced again and again (directly or through a repeated
        // subtree) is one page.
        DocCase{"hostile_loop.pdf", 0, 2, false, 1, 0, 0, 0},
        DocCase{"hostile_count.pdf", 0, 1, false, 0, 0, 0, 0},
        DocCase{"hostile_kids.pdf", 0, 1, false, 0, 0, 0, 0},
        DocCase{"hostile_attach.pdf", 0, 1, false, 0, 0, 5, 0},
        DocCase{"attachment_limits.pdf", 0, 1, false, 0, 0, 4, 0}));

struct PageCase
{
    int page;
    int width;
    int height;
    int rotate;
    bool a4;
};

TEST(PdfInfo, A4ToleranceIsJudgedPerPage)
{
    // The cases show whole-point widths 577..596 and heights 814..842 are A4, in either
    // orientation. Seven pages fall outside (2, 4, 7, 8, 9, 11, 13), hence 7 from
    // VerifyFormatPaper. Sizes are rounded before the check, as pages 12 and 13 show.
    const PageCase cases[] = {
        {0, 595, 842, 0, true},   {1, 842, 595, 0, true},  {2, 612, 792, 0, false}, // US Letter
        {3, 590, 830, 0, true},   {4, 576, 842, 0, false}, {5, 577, 814, 0, true},  {6, 596, 842, 0, true},
        {7, 597, 842, 0, false},  {8, 595, 843, 0, false}, {9, 595, 813, 0, false}, {10, 814, 577, 0, true},
        {11, 843, 595, 0, false}, {12, 596, 842, 0, true}, // 596.4 x 841.6 rounds into the range
        {13, 597, 842, 0, false},                          // 596.6 rounds out of it
    };
    TPdfInfo info;
    info.Start(Fixture("sizes.pdf"));
    ASSERT_EQ(info.ErrCode(), 0);
    ASSERT_EQ(info.PageCount(), int(std::size(cases)));
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(info.PagesWidth(c.page), c.width);
        EXPECT_EQ(info.PagesHeight(c.page), c.height);
        EXPECT_EQ(info.IsPageA4(c.page), c.a4);
    }
    EXPECT_EQ(info.VerifyFormatPaper(), 7);
}

TEST(PdfInfo, RotationDoesNotSwapSidesAndOddAnglesAreNeverA4)
{
    // Width stays 595 at 90 and 270 degrees, so rotation is reported without swapping sides. Only
    // 45 degrees, or a Letter page at any angle, is not A4. -90 is accepted like 270.
    const PageCase cases[] = {
        {0, 595, 842, 90, true},  {1, 595, 842, 45, false}, {2, 595, 842, 180, true},
        {3, 595, 842, 270, true}, {4, 595, 842, -90, true}, {5, 612, 792, 90, false},
    };
    TPdfInfo info;
    info.Start(Fixture("rotated.pdf"));
    ASSERT_EQ(info.PageCount(), 6);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(info.PagesRotate(c.page), c.rotate);
        EXPECT_EQ(info.PagesWidth(c.page), c.width);
        EXPECT_EQ(info.IsPageA4(c.page), c.a4);
    }

    TPdfInfo inherited;
    inherited.Start(Fixture("rotate_inherited.pdf"));
    // The 45-degree rotation here comes from higher in the page tree, so rotation is inherited by
    // the page.
    EXPECT_EQ(inherited.PagesRotate(0), 45);
    EXPECT_FALSE(inherited.IsPageA4(0));
}

struct BoxCase
{
    const char* file;
    int page;
    TPDFBox media;
    TPDFBox crop;
};

// Exact double comparison: the coordinates in the fixtures are written so that they parse to these
// values.
void ExpectBox(const TPDFBox& got, const TPDFBox& want)
{
    EXPECT_DOUBLE_EQ(got.L, want.L);
    EXPECT_DOUBLE_EQ(got.B, want.B);
    EXPECT_DOUBLE_EQ(got.R, want.R);
    EXPECT_DOUBLE_EQ(got.T, want.T);
    EXPECT_EQ(got.Valid, want.Valid);
}

TEST(PdfInfo, BoxesFallBackAndReadBothDecimalSeparators)
{
    const BoxCase cases[] = {
        // Crop box as written.
        {"cropbox.pdf", 0, {0, 0, 595, 842, true}, {10, 20, 585.5, 830, true}},
        // No crop box: the media box stands in.
        {"a4_portrait.pdf", 0, {0, 0, 595.276, 841.89, true}, {0, 0, 595.276, 841.89, true}},
        // Unreadable media box: (0, 0, width, height), the size taken from the crop box.
        {"box_fallback.pdf", 0, {0, 0, 595, 842, true}, {0, 0, 595, 842, true}},
        // Nothing readable: no size, no valid box.
        {"box_fallback.pdf", 1, {0, 0, 0, 0, false}, {0, 0, 0, 0, false}},
        // "12,5 20,5", "12.5 21.5" and "12,500 20,75" in the file.
        {"box_comma.pdf", 0, {0, 0, 595, 842, true}, {12.5, 20.5, 585, 830, true}},
        {"box_comma.pdf", 1, {0, 0, 595, 842, true}, {12.5, 21.5, 585, 830, true}},
        {"box_comma.pdf", 2, {0, 0, 595, 842, true}, {12.5, 20.75, 585, 830, true}},
    };
    // A fresh TPdfInfo per case, so results from one file cannot carry into the next.
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        TPdfInfo info;
        info.Start(Fixture(c.file));
        ASSERT_EQ(info.ErrCode(), 0) << info.Err().toStdString();
        ExpectBox(info.GetMediaBox(c.page), c.media);
        ExpectBox(info.GetCropBox(c.page), c.crop);
    }
}

TEST(PdfInfo, ParsesBoxValueTexts)
{
    const struct
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", true, 12.5},   {"12,5", true, 12.5},   {" 7 ", true, 7},
        {"-3,25", true, -3.25}, {"12,500", true, 12.5}, // a decimal comma, never a thousands separator
        {"1,000.5", false, 0},  {".5", true, 0.5},      {"-,5", true, -0.5},
        {"1,2,3", false, 0},    {"1.5,2", false, 0},    {"abc", false, 0},
        {"", false, 0},         {"nan", false, 0},      {"inf", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(TPdfInfo::ParseBoxValue(QString::fromLatin1(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(PdfInfo, QueriesOutOfRangeOrBeforeStartAreEmpty)
{
    // Never started: the paper checks give -1, the page answers are empty, and saving writes
    // nothing.
    TPdfInfo none;
    EXPECT_EQ(none.VerifyFormatPaper(), -1);
    EXPECT_EQ(none.VerifyFormatPaperHP(), -1);
    EXPECT_FALSE(none.IsPageA4(0));
    EXPECT_FALSE(none.HasPagesList());
    EXPECT_TRUE(none.GetPagesWidth(0, QStringLiteral("mm"), true).isEmpty());
    EXPECT_EQ(none.SaveAllAttachmed(QDir::tempPath()), 0);

    TPdfInfo info;
    info.Start(Fixture("attachments.pdf"));
    // attachments.pdf has one page and three attachments, so page indices -1, 1 and 1000 and
    // attachment indices -1, 3 and 50 are all out of range.
    for (int i : {-1, 1, 1000}) {
        EXPECT_EQ(info.PagesWidth(i), 0);
        EXPECT_EQ(info.PagesHeight(i), 0);
        EXPECT_EQ(info.PagesRotate(i), 0);
        EXPECT_FALSE(info.IsPageA4(i));
        EXPECT_FALSE(info.GetMediaBox(i).Valid);
        EXPECT_FALSE(info.GetCropBox(i).Valid);
        EXPECT_TRUE(info.GetPagesHeight(i, QString(), false).isEmpty());
    }
    for (int i : {-1, 3, 50}) {
        EXPECT_TRUE(info.AttachmentName(i).isEmpty());
        EXPECT_EQ(info.AttachmentSize(i), 0);
        EXPECT_TRUE(info.AttachmentData(i).isEmpty());
    }

    // A later failed Start leaves nothing of the earlier document behind.
    info.Start(Fixture("notpdf.pdf"));
    EXPECT_EQ(info.AttachedCount(), 0);
    EXPECT_EQ(info.VerifyFormatPaper(), -1);
    EXPECT_EQ(info.PagesWidth(0), 0);
}

TEST(PdfInfo, PageSizeTexts)
{
    // The current default locale is captured and restored at the end, so later tests are
    // unaffected by the switch to Czech.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    TPdfInfo info;
    info.Start(Fixture("a4_landscape.pdf")); // 842 x 595 points
    EXPECT_EQ(info.GetPagesWidth(0, QStringLiteral("pt"), false), QStringLiteral("842"));
    EXPECT_EQ(info.GetPagesWidth(0, QString(), true), QStringLiteral("842"));
    // The unit is matched without regard to case. Both "pt" and an empty unit give points.
    EXPECT_EQ(info.GetPagesWidth(0, QStringLiteral("MM"), true), QStringLiteral("297"));
    EXPECT_EQ(info.GetPagesHeight(0, QStringLiteral("mm"), true), QStringLiteral("210"));
    // 842 pt × 25.4 / 72 = 297.039 mm and 595 pt gives 209.903 mm. With rounding they become 297
    // and 210, and the Czech locale writes a decimal comma.
    EXPECT_EQ(info.GetPagesWidth(0, QStringLiteral("mm"), false), QStringLiteral("297,039"));
    EXPECT_EQ(info.GetPagesHeight(0, QStringLiteral("mm"), false), QStringLiteral("209,903"));
    TPdfInfo banner;
    banner.Start(Fixture("banner.pdf")); // 3000 points wide: no thousands separator
    EXPECT_EQ(banner.GetPagesWidth(0, QStringLiteral("mm"), false), QStringLiteral("1058,333"));
    QLocale::setDefault(QLocale::c());
    // The same object now answers with a dot, so the text follows the default locale at call time,
    // not at Start.
    EXPECT_EQ(info.GetPagesHeight(0, QStringLiteral("mm"), false), QStringLiteral("209.903"));
    QLocale::setDefault(saved);
}

TEST(PdfInfo, DamagedCrossReferenceIsRepairedWithWarnings)
{
    TPdfInfo info;
    info.Start(Fixture("damaged_xref.pdf"));
    EXPECT_EQ(info.ErrCode(), 0);
    EXPECT_EQ(info.PageCount(), 2);
    // Repairing the cross-reference keeps both pages readable but must leave at least one warning.
    EXPECT_FALSE(info.Warnings().isEmpty());
}

TEST(PdfInfo, EmbeddedFilesAreReadAndSaved)
{
    TPdfInfo info;
    info.Start(Fixture("attachments.pdf"));
    ASSERT_EQ(info.AttachedCount(), 3);
    // Every byte follows i % 251, so a shifted or truncated copy of data.bin would not compare
    // equal.
    QByteArray bin(1000, '\0');
    for (int i = 0; i < bin.size(); ++i)
        bin[i] = char(i % 251);
    const struct
    {
        const char* name;
        QByteArray data;
    } expected[] = {
        {"faktura.txt", "Faktura 2024\n"}, {"data.bin", bin}, {"priloha.txt", "priloha na strance"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info.AttachmentName(i), QLatin1String(expected[i].name));
        EXPECT_EQ(info.AttachmentSize(i), expected[i].data.size());
        EXPECT_EQ(info.AttachmentData(i), expected[i].data);
    }

    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("nova/slozka"));
    // The nested target folders do not exist yet. Saving creates them and returns the number of
    // files written.
    EXPECT_EQ(info.SaveAllAttachmed(target), 3); // creates the folders, adds the separator
    for (const auto& e : expected)
        EXPECT_EQ(kres::test::ReadFile(target + QLatin1Char('/') + QLatin1String(e.name)), e.data);
    // Overwrites on a second run.
    kres::test::WriteFile(target + QStringLiteral("/faktura.txt"), "stary obsah, delsi nez novy");
    EXPECT_EQ(info.SaveAllAttachmed(target + QLatin1Char('/')), 3);
    EXPECT_EQ(kres::test::ReadFile(target + QStringLiteral("/faktura.txt")), QByteArray("Faktura 2024\n"));
}

TEST(PdfInfoHostile, AttachmentsAreCappedAndUnwritableOnesReported)
{
    // Two attachments expand to 1 GiB each; one name is too long for any file system.
    const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".txt");
    TPdfInfo info;
    info.Start(Fixture("attachment_limits.pdf"));
    ASSERT_EQ(info.ErrCode(), 0);
    ASSERT_EQ(info.AttachedCount(), 4);
    EXPECT_EQ(info.AttachmentName(2), longName);
    // Index 0 reports its declared 1 GiB without decoding it. Index 1 declares no size and exceeds
    // the limit, hence -1. Neither yields any data.
    EXPECT_EQ(info.AttachmentSize(0), qint64(1) << 30); // declared, not decoded
    EXPECT_EQ(info.AttachmentSize(1), -1);              // undeclared and beyond the limit
    EXPECT_EQ(info.AttachmentSize(3), 9);
    EXPECT_TRUE(info.AttachmentData(0).isEmpty());
    EXPECT_TRUE(info.AttachmentData(1).isEmpty());
    EXPECT_EQ(info.AttachmentData(3), QByteArray("v poradku"));

    QTemporaryDir tmp;
    EXPECT_EQ(info.SaveAllAttachmed(tmp.path()), 1);
    // Three attachments fail to be written, listed in file order. None is refused, because their
    // names themselves pass the name check.
    EXPECT_EQ(info.FailedAttachments(),
              (QStringList{QStringLiteral("bomba.bin"), QStringLiteral("bez_velikosti.bin"), longName}));
    EXPECT_TRUE(info.RefusedAttachments().isEmpty());
    // Only the ordinary file remains; nothing half-written is left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("ok.txt")});
}

TEST(PdfInfoHostile, AttachmentNamesCannotLeaveTheTargetFolder)
{
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("a/b/c"));
    QDir().mkpath(target);
    // A planted link under the name of the one acceptable attachment.
    const QString outside = tmp.filePath(QStringLiteral("outside.txt"));
    kres::test::WriteFile(outside, "puvodni");
    // A symbolic link at target/ok.txt points to a file outside the target, so following it would
    // overwrite outside.txt.
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/ok.txt")));

    TPdfInfo info;
    info.Start(Fixture("hostile_attach.pdf"));
    ASSERT_EQ(info.AttachedCount(), 5);
    EXPECT_EQ(info.SaveAllAttachmed(target), 1);
    EXPECT_EQ(info.RefusedAttachments().size(), 4);
    EXPECT_TRUE(info.RefusedAttachments().contains(QStringLiteral("../../x")));

    // The outside file keeps its content and ok.txt becomes a regular file with the attachment's
    // data, so the link was replaced, not followed.
    EXPECT_EQ(kres::test::ReadFile(outside), QByteArray("puvodni"));
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/ok.txt")).isSymLink());
    EXPECT_EQ(kres::test::ReadFile(target + QStringLiteral("/ok.txt")), QByteArray("v poradku"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/kres_absolute_x")));
    QStringList written;
    // Walking every file, hidden ones included, shows that the save wrote nothing besides ok.txt.
    QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(tmp.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written, (QStringList{QStringLiteral("a/b/c/ok.txt"), QStringLiteral("outside.txt")}));
}

TEST(PdfInfoHostile, SafeNames)
{
    // Empty or dot-only names, any slash or backslash, a drive colon and absolute paths are
    // rejected. Names that only start with dots are accepted.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "..\\x", "c:x", "/etc/passwd"})
        EXPECT_FALSE(TPdfInfo::IsSafeAttachmentName(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"x", "..x", "faktura 2024.pdf", ".skryty"})
        EXPECT_TRUE(TPdfInfo::IsSafeAttachmentName(QString::fromLatin1(good))) << good;
}

TEST(PdfInfoHostile, LoopsAndDeclaredCountsEndQuickly)
{
    for (const char* f : {"hostile_loop.pdf", "hostile_count.pdf"}) {
        QElapsedTimer t;
        t.start();
        TPdfInfo info;
        info.Start(Fixture(f));
        // Each file must be read within 2 seconds and without error. In the table these same files
        // give 2 pages and 1 page.
        EXPECT_LT(t.elapsed(), 2000) << f;
        EXPECT_EQ(info.ErrCode(), 0) << f;
    }
}

} // namespace
