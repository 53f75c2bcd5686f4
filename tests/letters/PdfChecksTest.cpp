// File checks of the letter forms on real PDF files: codes and messages,
// the later check winning, side switching, and the size limits at the byte.
#include "db/SqlDataModule.h"
#include "letters/HromadnePodani.h"
#include "letters/JednorazovePodani.h"
#include "letters/PdfPrilohy.h"
#include "tests/letters/LettersFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kres::letters;
using kres::test::letters::TPdfSpec;
using kres::test::letters::WritePdf;

namespace {

// Path of a checked-in test PDF under the pdf folder of the test data directory.
QString Fixture(const char* name)
{
    return kres::test::TestDataDir() + QStringLiteral("/pdf/") + QLatin1String(name);
}

// Each test gets its own temporary folder; Make writes a generated PDF into it and returns the
// path. Pages builds a spec of n pages in the default size, or, with a4 false, 612 by 792, which
// the checks below reject as not A4.
class PdfChecks : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Make(const QString& name, const TPdfSpec& s) { return WritePdf(dir.filePath(name), s); }
    static TPdfSpec Pages(int n, bool a4 = true)
    {
        TPdfSpec s;
        s.pages = n;
        if (!a4) {
            s.width = 612;
            s.height = 792;
        }
        return s;
    }
};

// Builds a row as the forms do, from the file's name, path, size and side, then nactiInfo fills
// the counts and the error fields. A missing file gets size 0 here.
TPDFPrilohy Row(const QString& path, int side = 0)
{
    TPDFPrilohy r;
    r.cFileName = QFileInfo(path).fileName();
    r.cPathFileName = path;
    r.iFileSize = QFileInfo(path).size();
    r.aCBStrana = quint8(side);
    nactiInfo(r, true);
    return r;
}

} // namespace

TEST_F(PdfChecks, CodesAndMessages)
{
    TPdfSpec encEmb = Pages(2);
    encEmb.encrypted = true;
    encEmb.embeddedFile = true;
    TPdfSpec encLetter = Pages(1, false);
    encLetter.encrypted = true;
    // 66 characters plus ".pdf" make a 70-character name, the longest accepted; 67 plus ".pdf"
    // make 71, one over.
    const QString name70 = QString(66, u'n') + QStringLiteral(".pdf");
    const QString name71 = QString(67, u'n') + QStringLiteral(".pdf");
    const struct
    {
        QString path;
        int side;
        int code;
        QString message;
        int pages, sheets;
        QString a4;
    } cases[] = {
        {Make("a4.pdf", Pages(3)), 0, 0, {}, 3, 3, "Ano"},
        {Make("a4.pdf", Pages(3)), 1, 0, {}, 3, 2, "Ano"},
        {Fixture("letter.pdf"), 0, -2, "Pdf není ve velikosti A4.", 1, 1, "Ne"},
        {Make("p55.pdf", Pages(55)), 0, 0, {}, 55, 55, "Ano"},
        {Make("p56.pdf", Pages(56)), 0, -3, "Překročen maximální počet stran.", 56, 56, "Ano"},
        {Make("p56.pdf", Pages(56)), 1, 0, {}, 56, 28, "Ano"},
        {Make("p111.pdf", Pages(111)), 1, -3, "Překročen maximální počet stran.", 111, 56, "Ano"},
        // A wrong size hides the page limit; the later checks still win.
        {Make("p60letter.pdf", Pages(60, false)), 0, -2, "Pdf není ve velikosti A4.", 60, 60, "Ne"},
        {Fixture("encrypted_owner.pdf"), 0, -4, "Pdf soubor je šifrován", 2, 2, "Ano"},
        {Make("encletter.pdf", encLetter), 0, -4, "Pdf soubor je šifrován", 1, 1, "Ne"},
        {Fixture("attachments.pdf"), 0, -6, "Pdf soubor obsahuje vložené soubory.", 1, 1, "Ano"},
        {Make("encemb.pdf", encEmb), 0, -6, "Pdf soubor obsahuje vložené soubory.", 2, 2, "Ano"},
        {Make(name70, Pages(1)), 0, 0, {}, 1, 1, "Ano"},
        {Make(name71, Pages(1)), 0, -5, "Název PDF souboru je delší než 70 znaků.", 1, 1, "Ano"},
        {Fixture("notpdf.pdf"), 0, -1, "Nelze otevřít PDF soubor.", 1, 0, ""},
        {dir.filePath("chybi.pdf"), 0, -1, "Nelze otevřít PDF soubor.", 1, 0, ""},
    };
    for (const auto& c : cases) {
        const TPDFPrilohy r = Row(c.path, c.side);
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString() + " side " + std::to_string(c.side));
        // The error flag must follow the code: set for any nonzero code, clear for 0.
        EXPECT_EQ(r.iPdfError, c.code);
        EXPECT_EQ(r.aPdfError, c.code != 0);
        EXPECT_EQ(r.aPDFErrorMessage.str(), c.message);
        EXPECT_EQ(r.iPageCount, c.pages);
        EXPECT_EQ(r.iSheetsCount, c.sheets);
        EXPECT_EQ(r.aA4.str(), c.a4);
    }
}

TEST_F(PdfChecks, SwitchingSidesMovesOnlyThePageLimit)
{
    // 60 pages on side 0 make 60 sheets, over the limit.
    TPDFPrilohy r = Row(Make("p60.pdf", Pages(60)));
    EXPECT_EQ(r.iPdfError, -3);
    const struct
    {
        int side, code, sheets;
    } steps[] = {{1, 0, 30}, {0, -3, 60}, {1, 0, 30}};
    for (const auto& s : steps) {
        r.aCBStrana = quint8(s.side);
        ZmenaStrany(r);
        EXPECT_EQ(r.iPdfError, s.code) << "side " << s.side;
        EXPECT_EQ(r.iSheetsCount, s.sheets);
        EXPECT_EQ(r.aPdfError, s.code != 0);
    }

    // A file of the wrong size keeps that error whatever the side.
    TPDFPrilohy l = Row(Make("p60l.pdf", Pages(60, false)));
    for (int side : {1, 0, 1, 0}) {
        l.aCBStrana = quint8(side);
        ZmenaStrany(l);
        EXPECT_EQ(l.iPdfError, -2) << "side " << side;
        EXPECT_EQ(l.aPDFErrorMessage.str(), MsgNeniA4());
    }
}

TEST_F(PdfChecks, OneOffPrintModeAndTotals)
{
    TJednorazovePodani f;
    f.PridejSoubor(Make("a.pdf", Pages(3)));
    f.PridejSoubor(Make("b.pdf", Pages(60)));
    f.PridejSoubor(Fixture("letter.pdf"));
    // The 60-page file fails the sheet limit one-sided, and letter.pdf fails the size check.
    EXPECT_EQ(f.soubory[1].iPdfError, -3);
    // Invalid files count nowhere.
    EXPECT_EQ(f.Soucty().stran, 3);
    EXPECT_EQ(f.Soucty().listu, 3);

    // Double-sided printing fixes side 1 on every row and locks the side selectors. The 60-page
    // file now fits (30 sheets), so the totals become 3 + 60 = 63 pages and 2 + 30 = 32 sheets;
    // letter.pdf still counts nowhere.
    f.NastavTisk(trOboustranne);
    EXPECT_FALSE(f.StranaVolna());
    for (const TPDFPrilohy& r : f.soubory)
        EXPECT_EQ(r.aCBStrana, 1);
    EXPECT_EQ(f.soubory[1].iPdfError, 0);
    EXPECT_EQ(f.Soucty().stran, 63);
    EXPECT_EQ(f.Soucty().listu, 32);
    EXPECT_EQ(f.TypTisku(), 1);

    // The money order adds one sheet, 32 to 33, and fills the variable symbol with the value the
    // test expects.
    f.NastavPoukazku(true);
    EXPECT_EQ(f.Soucty().listu, 33);
    EXPECT_EQ(f.Zasilka.PK_varsymbol.str(), QStringLiteral("qqqqqqqqqq"));

    // Back to individual: every row one-sided, the selectors free again.
    f.NastavTisk(trIndividualne);
    EXPECT_TRUE(f.StranaVolna());
    for (const TPDFPrilohy& r : f.soubory)
        EXPECT_EQ(r.aCBStrana, 0);
    EXPECT_EQ(f.soubory[1].iPdfError, -3);
    EXPECT_EQ(f.TypTisku(), 2);

    // A file added while the mode is fixed takes the mode's side.
    f.NastavTisk(trJednostranne);
    // PridejSoubor returns the new row's index; in the one-sided mode the row gets side 0, and
    // switching to double-sided turns its 4 pages into 2 sheets.
    const int i = f.PridejSoubor(Make("c.pdf", Pages(4)));
    EXPECT_EQ(f.soubory[i].aCBStrana, 0);
    f.NastavTisk(trOboustranne);
    EXPECT_EQ(f.soubory[i].iSheetsCount, 2);

    // The totals turn red from 56 sheets.
    TJednorazovePodani g;
    g.PridejSoubor(Make("d.pdf", Pages(55)));
    EXPECT_FALSE(g.Soucty().cervene());
    g.NastavPoukazku(true);
    EXPECT_TRUE(g.Soucty().cervene());
}

TEST_F(PdfChecks, SizeLimitsAtTheByte)
{
    // Writes a one-page PDF padded to an exact byte count and checks the size on disk before the
    // file is used.
    auto sized = [&](const char* name, qint64 bytes) {
        TPdfSpec s = Pages(1);
        s.exactSize = bytes;
        const QString p = Make(QLatin1String(name), s);
        EXPECT_EQ(QFileInfo(p).size(), bytes);
        return p;
    };
    // 20971520 is 20 × 1024 × 1024, the largest file accepted; one byte more fails with -7 and the
    // 20 MB message.
    const QString max = sized("max.pdf", 20971520);
    const QString over = sized("over.pdf", 20971521);
    // rest is sized so that max + rest is exactly 30177525 bytes; rest1 is one byte more.
    const QString rest = sized("rest.pdf", 30177525 - 20971520);
    const QString rest1 = sized("rest1.pdf", 30177525 - 20971520 + 1);

    EXPECT_EQ(Row(max).iPdfError, 0);
    const TPDFPrilohy o = Row(over);
    EXPECT_EQ(o.iPdfError, -7);
    EXPECT_EQ(o.aPDFErrorMessage.str(),
              QStringLiteral("Byla překročena maximální velikost PDF souboru 20 MB."));

    // One-off: the valid files of a letter together.
    TJednorazovyVstup v;
    // A complete one-off letter, so that Zkontroluj passes everything but the combined size.
    v.odesilatel = {QStringLiteral("Alfa"), {}, QStringLiteral("Dlouhá"),
                    QStringLiteral("1"),    {}, QStringLiteral("Brno"),
                    QStringLiteral("60200")};
    v.adresat = {{},
                 QStringLiteral("Beta"),
                 {},
                 QStringLiteral("Krátká"),
                 QStringLiteral("2"),
                 {},
                 QStringLiteral("Praha"),
                 QStringLiteral("11000")};
    TTypVyplatneho typ;
    typ.kCZ = 1;
    v.vyplatne = &typ;
    TJednorazovePodani exact;
    exact.PridejSoubor(max);
    exact.PridejSoubor(rest);
    // VelikostPlatnych sums the valid files; the exact pair passes, one byte more fails with the
    // combined-size message.
    EXPECT_EQ(exact.VelikostPlatnych(), 30177525);
    EXPECT_TRUE(exact.Zkontroluj(v).ok) << exact.Zkontroluj(v).zprava.toStdString();
    TJednorazovePodani more;
    more.PridejSoubor(max);
    more.PridejSoubor(rest1);
    EXPECT_EQ(more.Zkontroluj(v).zprava, QStringLiteral("Byla překročena maximální velikost PDF souborů."));

    // Bulk: letters against the shared attachments.
    THromadnePodani h;
    const int a = h.PridejDopis(max);
    // Each letter is checked on its own first: the 20 MB letter passes, the one-byte-larger one
    // fails with the single-file message.
    const int b = h.PridejDopis(over);
    EXPECT_EQ(h.dopisy[a].data.iPdfError, 0);
    EXPECT_EQ(h.dopisy[b].data.iPdfError, -7);
    EXPECT_EQ(h.dopisy[b].data.aPDFErrorMessage.str(), MsgVelikostSouboru());
    // The attachment is added to every letter: 20971520 + rest is exactly 30177525 and passes,
    // while the too-large letter's message changes to the combined one.
    h.PridejPrilohu(rest);
    EXPECT_EQ(h.dopisy[a].data.iPdfError, 0) << "exactly at the limit";
    EXPECT_EQ(h.dopisy[b].data.iPdfError, -7);
    EXPECT_EQ(h.dopisy[b].data.aPDFErrorMessage.str(), MsgVelikostSouboru2());
    // 2000 more bytes push the first letter over the combined limit too.
    h.PridejPrilohu(sized("tiny.pdf", 2000));
    EXPECT_EQ(h.dopisy[a].data.iPdfError, -7);
    EXPECT_EQ(h.dopisy[a].data.aPDFErrorMessage.str(), MsgVelikostSouboru2());
    // Removing the attachments that made the letters too large.
    h.OdeberPrilohy({0, 1});
    EXPECT_EQ(h.dopisy[a].data.iPdfError, 0);
    EXPECT_FALSE(h.dopisy[a].data.aPdfError);
    EXPECT_EQ(h.dopisy[b].data.iPdfError, -7);
    EXPECT_EQ(h.dopisy[b].data.aPDFErrorMessage.str(), MsgVelikostSouboru());
}

TEST_F(PdfChecks, BulkTotalsAndUncoveredErrors)
{
    THromadnePodani h;
    const int dopis = h.PridejDopis(Make("dopis.pdf", Pages(50)));
    const int sifr = h.PridejDopis(Fixture("encrypted_owner.pdf"));
    // cOrder numbers the letters from 1 in the order they were added.
    EXPECT_EQ(h.dopisy[0].data.cOrder, 1);
    EXPECT_EQ(h.dopisy[1].data.cOrder, 2);
    h.PridejPrilohu(Make("priloha.pdf", Pages(5)));
    // The attachment's 5 pages are added to the 50-page letter: 55 pages and 55 sheets, still
    // within the limit.
    EXPECT_EQ(h.dopisy[dopis].data.iPageCount, 55);
    EXPECT_EQ(h.dopisy[dopis].data.iSheetsCount, 55);
    EXPECT_EQ(h.dopisy[dopis].data.iPdfError, 0);
    // The money order adds a page, 56, and the letter fails the page limit.
    h.NastavPoukazku(true);
    EXPECT_EQ(h.dopisy[dopis].data.iPageCount, 56);
    EXPECT_EQ(h.dopisy[dopis].data.iPdfError, -3);
    // Letter side 1: 50 pages give 25 sheets, the attachment still counts its 5 pages as 5 sheets,
    // plus 1 for the money order, so 31 sheets and no error. iPageCountOrig keeps the letter's own
    // 50.
    h.NastavStranu(1);
    EXPECT_EQ(h.dopisy[dopis].data.iSheetsCount, 25 + 5 + 1);
    EXPECT_EQ(h.dopisy[dopis].data.iPdfError, 0);
    EXPECT_EQ(h.dopisy[dopis].data.iPageCountOrig, 50);

    // The encrypted letter's own error survives a size error coming and going.
    EXPECT_EQ(h.dopisy[sifr].data.iPdfError, -4);
    TPdfSpec big = Pages(1);
    big.exactSize = 30177525;
    // An attachment of exactly 30177525 bytes pushes the encrypted letter over the combined size,
    // and -7 replaces its -4.
    h.PridejPrilohu(Make("velka.pdf", big));
    EXPECT_EQ(h.dopisy[sifr].data.iPdfError, -7);
    // Removing that attachment, index 1, brings back the letter's own -4 and its message.
    h.OdeberPrilohy({1});
    EXPECT_EQ(h.dopisy[sifr].data.iPdfError, -4);
    EXPECT_EQ(h.dopisy[sifr].data.aPDFErrorMessage.str(), MsgSifrovany());

    // An attachment on the other side makes every item individual.
    EXPECT_EQ(h.TypTisku(), 2);
    // Setting attachment 0 to side 1, the side the letters were set to, changes TypTisku from 2 to
    // 1.
    h.NastavStranuPrilohy(0, 1);
    EXPECT_EQ(h.TypTisku(), 1);

    // Deleting the letters in error; the next added letter continues the count.
    EXPECT_EQ(h.SmazChybne(), 1);
    ASSERT_EQ(h.dopisy.size(), 1);
    h.PridejDopis(Make("dalsi.pdf", Pages(1)));
    EXPECT_EQ(h.dopisy.back().data.cOrder, 3);
    h.OznacVse(true);
    // Marking all and deleting removes both remaining letters.
    EXPECT_EQ(h.SmazOznacene(), 2);
    h.PridejDopis(Make("novy.pdf", Pages(1)));
    EXPECT_EQ(h.dopisy.back().data.cOrder, 1) << "an empty list starts the count again";
}

TEST_F(PdfChecks, BulkSortingIsNaturalAndToggles)
{
    THromadnePodani h;
    for (const char* n : {"dopis10.pdf", "Dopis2.pdf", "dopis1.pdf"})
        h.PridejDopis(Make(QLatin1String(n), Pages(1)));
    auto names = [&] {
        QStringList l;
        for (const TDopis& d : h.dopisy)
            l << d.data.cFileName;
        return l;
    };
    // Column 2 sorts names naturally and without regard to case: dopis1, Dopis2, dopis10, and the
    // reverse when descending.
    h.Seradit(2, true);
    EXPECT_EQ(names(), (QStringList{"dopis1.pdf", "Dopis2.pdf", "dopis10.pdf"}));
    h.Seradit(2, false);
    EXPECT_EQ(names(), (QStringList{"dopis10.pdf", "Dopis2.pdf", "dopis1.pdf"}));
    // Column 1 ascending gives the order of adding (dopis10, Dopis2, dopis1) and descending its
    // reverse, whatever column 2 did before.
    h.Seradit(1, true);
    EXPECT_EQ(names(), (QStringList{"dopis10.pdf", "Dopis2.pdf", "dopis1.pdf"}));
    h.Seradit(1, false);
    EXPECT_EQ(names(), (QStringList{"dopis1.pdf", "Dopis2.pdf", "dopis10.pdf"}));
}
