// The conversion form's files on real PDFs: the static checks with the later
// one winning, the dynamic ones (sheets against the envelope, conversion
// without a signature), the form-level choices, the totals and the 100-file
// limit.
#include "conversion/PdfPrilohy.h"
#include "conversion/PrilohyModel.h"
#include "tests/conversion/KvarnFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kres::kvarn;
using kres::test::kvarn::TPdf;
using kres::test::kvarn::ZapisPdf;

namespace {

// Each test gets its own QTemporaryDir, so the PDFs generated by one test never meet those of
// another, and they are removed with the fixture.
class KvarnPrilohy : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Writes a PDF with the properties in s under the temporary directory. The returned path is
    // what Row and the model take.
    QString Make(const QString& name, const TPdf& s) { return ZapisPdf(dir.filePath(name), s); }
    // Builds one row the way the form does. Name and size are read from the file on disk, the
    // printing and conversion selectors are narrowed to quint8 (both 0 by default), and
    // AnalyseAttachment then fills in the static code, message, page count, A4 flag and signature
    // count that the tests read.
    static TPDFPrilohy Row(const QString& path, int printing = 0, int conversion = 0)
    {
        TPDFPrilohy r;
        r.cFileName = QFileInfo(path).fileName();
        r.cPathFileName = path;
        r.iFileSize = QFileInfo(path).size();
        r.aCBStrana = quint8(printing);
        r.aKonvStrana = quint8(conversion);
        AnalyseAttachment(r);
        return r;
    }
};

} // namespace

TEST_F(KvarnPrilohy, StaticChecksWithTheLaterOneWinning)
{
    // 36 letters plus ".pdf" make a 40-character name and 37 letters make 41, one on each side of
    // the 40-character limit the message names.
    const QString name40 = QString(36, u'a') + QStringLiteral(".pdf");
    const QString name41 = QString(37, u'b') + QStringLiteral(".pdf");
    struct Case
    {
        QString name;
        TPdf pdf;
        int code;
        QString message;
        int pages;
    };
    // Most bad cases are also encrypted, so the table fixes which code shows when two checks fail:
    // a 41-character name, letter paper and an embedded file each show over encryption, at 40
    // characters the encryption code shows, and encryption shows over the 100-page sheet error.
    TPdf encrypted;
    encrypted.sifrovany = true;
    TPdf letter;
    letter.a4 = false;
    letter.sifrovany = true; // the paper error stops the rest
    TPdf embedded;
    embedded.vlozenySoubor = true;
    embedded.sifrovany = true;
    TPdf many;
    many.pages = 100;
    TPdf manyEncrypted = many;
    manyEncrypted.sifrovany = true;
    TPdf signedPdf;
    signedPdf.podepsany = true;
    signedPdf.pages = 3;
    const Case cases[] = {
        {QStringLiteral("obycejny.pdf"), TPdf{}, kcOk, {}, 1},
        {name40, encrypted, kcSifrovany, MsgSifrovany(), 1},
        {name41, encrypted, kcDlouhyNazev, QStringLiteral("Název PDF souboru je delší než 40 znaků."), 1},
        {QStringLiteral("letter.pdf"), letter, kcNeniA4, MsgNeniA4(), 1},
        {QStringLiteral("vlozeny.pdf"), embedded, kcVlozeneSoubory, MsgVlozeneSoubory(), 1},
        {QStringLiteral("sto.pdf"), many, kcMocListu, MsgMocListu(), 100},
        {QStringLiteral("sto_sifrovany.pdf"), manyEncrypted, kcSifrovany, MsgSifrovany(), 100},
        {QStringLiteral("podepsany.pdf"), signedPdf, kcOk, {}, 3},
    };
    // Every expectation carries the case name. aA4 must read "Ano" or "Ne" after the generated
    // paper, and a positive iSignCount must match podepsany.
    for (const Case& c : cases) {
        const TPDFPrilohy r = Row(Make(c.name, c.pdf));
        EXPECT_EQ(r.ErrStaticCode, c.code) << c.name.toStdString();
        EXPECT_EQ(r.ErrStaticMsg.str(), c.message) << c.name.toStdString();
        EXPECT_EQ(r.iPageCount, c.pages) << c.name.toStdString();
        EXPECT_EQ(r.aA4.str(), c.pdf.a4 ? "Ano" : "Ne") << c.name.toStdString();
        EXPECT_EQ(r.iSignCount > 0, c.pdf.podepsany) << c.name.toStdString();
    }
    // 100 pages duplex are 50 sheets: no sheet error.
    EXPECT_EQ(Row(dir.filePath("sto.pdf"), 1).ErrStaticCode, kcOk);

    // A file holding only a PDF header must come out as unreadable, and its page count still reads
    // 1, not 0.
    kres::test::WriteFile(dir.filePath("rozbity.pdf"), "%PDF-1.4 nic");
    const TPDFPrilohy broken = Row(dir.filePath("rozbity.pdf"));
    EXPECT_EQ(broken.ErrStaticCode, kcNelzeCist);
    EXPECT_EQ(broken.ErrStaticMsg.str(), "Nelze otevřít PDF soubor.");
    EXPECT_EQ(broken.iPageCount, 1);
}

TEST_F(KvarnPrilohy, DynamicChecksComeAndGo)
{
    TPdf nine;
    nine.pages = 9;
    // Nine pages printed on one side take nine sheets, so a limit of 8 raises kcMocListu and a
    // limit of 99 clears it. Chyba returns the dynamic message while no static error is set.
    TPDFPrilohy r = Row(Make("devet.pdf", nine));
    RecheckAttachment(r, 8);
    EXPECT_EQ(r.ErrDynCode, kcMocListu);
    EXPECT_EQ(r.Chyba(), MsgMocListu());
    RecheckAttachment(r, 99);
    EXPECT_FALSE(r.VChybe());

    // Conversion needs a signature; the row stays in error until conversion is off.
    r.aKonvStrana = 1;
    // Conversion on an unsigned file raises kcBezPodpisu, and the sheet count rises to 10, one
    // more than the nine single-sided sheets.
    RecheckAttachment(r, 99);
    EXPECT_EQ(r.ErrDynCode, kcBezPodpisu);
    EXPECT_EQ(r.Chyba(), "Pro konverzi dokumentu, musí být PDF podepsaný.");
    EXPECT_EQ(r.iSheetsCount, 10);
    r.aCBStrana = 1;
    RecheckAttachment(r, 99);
    EXPECT_EQ(r.ErrDynCode, kcBezPodpisu) << "printing does not lift it";
    // With conversion off and two-sided printing, nine pages take 5 sheets (nine halved, rounded
    // up), and the row is clear again.
    r.aKonvStrana = 0;
    RecheckAttachment(r, 99);
    EXPECT_FALSE(r.VChybe());
    EXPECT_EQ(r.iSheetsCount, 5);

    // The sheet error is checked before the signature.
    r.aKonvStrana = 1;
    // A limit of 4 is below those 5 sheets while the file is still unsigned with conversion on;
    // kcMocListu is expected, so the sheet check comes first.
    RecheckAttachment(r, 4);
    EXPECT_EQ(r.ErrDynCode, kcMocListu);

    TPdf signedPdf;
    signedPdf.podepsany = true;
    TPDFPrilohy s = Row(Make("podepsany.pdf", signedPdf), 0, 1);
    RecheckAttachment(s, 99);
    EXPECT_FALSE(s.VChybe());

    // A static error shows before a dynamic one.
    TPdf letter;
    letter.a4 = false;
    // The letter file fails the A4 check and, unsigned with conversion on, would fail the
    // signature check too; Chyba shows the static message.
    TPDFPrilohy l = Row(Make("letter.pdf", letter), 0, 1);
    RecheckAttachment(l, 99);
    EXPECT_EQ(l.Chyba(), MsgNeniA4());
}

TEST_F(KvarnPrilohy, ListChoicesTotalsAndTheHundredthFile)
{
    TPdf two;
    two.pages = 2;
    // Three files: two plain pages, three signed pages and one letter page. The letter row is in
    // error, so stran is 2 + 3 = 5 and listu is 5 single-sided sheets; velikost counts all three
    // files and velikostPlatnych only the first two.
    const QString plain = Make("dve.pdf", two);
    TPdf signedPdf;
    signedPdf.podepsany = true;
    signedPdf.pages = 3;
    const QString podepsany = Make("podepsany.pdf", signedPdf);
    TPdf letter;
    letter.a4 = false;
    const QString bad = Make("letter.pdf", letter);

    TPrilohyModel m;
    int totals = 0;
    // The counter only shows that adding files emits SouctyZmeneny at least once.
    QObject::connect(&m, &TPrilohyModel::SouctyZmeneny, [&totals] { ++totals; });
    EXPECT_EQ(m.PridejSoubory({plain, podepsany, bad}), 3);
    EXPECT_GT(totals, 0);
    TSoucty s = m.Soucty();
    EXPECT_EQ(s.souboru, 3);
    EXPECT_EQ(s.stran, 5);
    EXPECT_EQ(s.listu, 5);
    EXPECT_TRUE(s.chybnyRadek);
    EXPECT_EQ(s.velikost, QFileInfo(plain).size() + QFileInfo(podepsany).size() + QFileInfo(bad).size());
    EXPECT_EQ(s.velikostPlatnych, QFileInfo(plain).size() + QFileInfo(podepsany).size());
    EXPECT_EQ(m.data(m.index(0, TPrilohyModel::slListyStrany)).toString(), "2 / 2");
    EXPECT_TRUE(m.data(m.index(2, 0), TPrilohyModel::ChybaRole).toBool());

    // Conversion for every row: the unsigned row is in error and the rows' own selectors are locked.
    m.NastavKonverziFormulare(vfDruha);
    EXPECT_FALSE(m.KonverzeRadkuVolna());
    EXPECT_EQ(m.Radek(0).ErrDynCode, kcBezPodpisu);
    EXPECT_FALSE(m.Radek(1).VChybe());
    s = m.Soucty();
    EXPECT_EQ(s.listu, 4) << "rows in error are not counted; the signed row has a conversion sheet";
    EXPECT_EQ(m.data(m.index(1, TPrilohyModel::slKonverze)).toString(), "S konverzí");
    // Back on individual choice the plain row is clear, and its own conversion brings the error
    // back. It is then reset to 0 for the steps below.
    m.NastavKonverziFormulare(vfIndividualne);
    EXPECT_TRUE(m.KonverzeRadkuVolna());
    EXPECT_FALSE(m.Radek(0).VChybe());
    m.NastavKonverzi(0, 1);
    EXPECT_EQ(m.Radek(0).ErrDynCode, kcBezPodpisu);
    m.NastavKonverzi(0, 0);

    // Duplex for every row; a new file follows the form's choice.
    m.NastavTiskFormulare(vfDruha);
    EXPECT_EQ(m.Soucty().listu, 3);
    // A file added now takes the form's two-sided choice, and its selector number 3 follows the
    // three rows added before it.
    EXPECT_EQ(m.PridejSoubory({plain}), 1);
    EXPECT_EQ(m.Radek(3).aCBStrana, 1);
    EXPECT_EQ(m.Radek(3).cisloVyberu, 3);

    // A smaller envelope puts the rows above it in error, a larger one lifts it.
    m.NastavTiskFormulare(vfPrvni);
    m.NastavLimitListu(2);
    EXPECT_EQ(m.Radek(1).ErrDynCode, kcMocListu);
    m.NastavLimitListu(99);
    EXPECT_FALSE(m.Radek(1).VChybe());

    // Removing checked rows; selector numbers keep running.
    m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    m.setData(m.index(2, 0), Qt::Checked, Qt::CheckStateRole);
    m.Odeber(m.Oznacene());
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.Radek(0).cFileName.str(), "podepsany.pdf");
    // After the list is cleared the next file still gets number 4: neither removing nor clearing
    // resets the selector counter.
    m.ClearLSTVPDF();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.PridejSoubory({plain}), 1);
    EXPECT_EQ(m.Radek(0).cisloVyberu, 4);

    // The 101st file stops the adding; the first hundred stay.
    m.ClearLSTVPDF();
    // The same path is given 101 times. Duplicates are taken, adding stops at kMaxSouboru rows
    // (100 here) and over is set; with the list full, one more file adds 0 and sets over again.
    QStringList many;
    for (int i = 0; i < 101; ++i)
        many << plain;
    bool over = false;
    EXPECT_EQ(m.PridejSoubory(many, &over), kMaxSouboru);
    EXPECT_TRUE(over);
    EXPECT_EQ(m.rowCount(), 100);
    EXPECT_EQ(m.PridejSoubory({plain}, &over), 0);
    EXPECT_TRUE(over);
    EXPECT_EQ(m.rowCount(), 100);
    EXPECT_EQ(TPrilohyModel::MsgMocSouboru(),
              "Byl překročen maximální počet PDF souborů v zásilce. Operace byla přerušena.");

    // The suffix check ignores case and looks only at the last suffix.
    EXPECT_TRUE(TPrilohyModel::JePdf(QStringLiteral("/a/b/DOPIS.PdF")));
    EXPECT_FALSE(TPrilohyModel::JePdf(QStringLiteral("/a/b/dopis.pdf.txt")));
}
