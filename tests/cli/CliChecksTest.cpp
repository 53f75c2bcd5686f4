// One table of letters run through the one-off form and through the command
// line: the same refusals with the same messages, and the same rows stored.
#include "tests/cli/CliFormDriver.h"
#include "tests/letters/LettersDb.h"
#include "tests/letters/LettersFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kres::cli;
using kres::test::cli::PresFormular;
using kres::test::cli::TZachyceno;
using kres::test::letters::TLettersInstall;
using kres::test::letters::TPdfSpec;
using kres::test::letters::WritePdf;

namespace {

// One row of the case table: nazev labels the SCOPED_TRACE output, zmena edits the valid baseline
// letter, zprava is the refusal text both paths must give, and chybaSouboru says whether a
// non-empty per-file error list is expected in soubory.
struct TPripad
{
    const char* nazev;
    std::function<void(TCliDopis&)> zmena;
    QString zprava; // empty: stored
    bool chybaSouboru = false;
};

// Fills a fixed street and house number so that each case varies only company, town and postcode;
// both sender and recipient of the baseline letter come from here.
TAdresaPole Adresa(const QString& firma, const QString& obec, const QString& psc)
{
    TAdresaPole a;
    a.firma = firma;
    a.ulice = QStringLiteral("Dlouhá");
    a.cp = QStringLiteral("12");
    a.obec = obec;
    a.psc = psc;
    return a;
}

} // namespace

TEST(CliChecks, TheFormAndTheCommandLineRefuseAndStoreAlike)
{
    // The temporary folder holds both PDFs and removes them at the end. The 612 by 792 sheet is
    // the file that the "not A4" case must see refused, while a4 is the default size.
    QTemporaryDir dir;
    const QString a4 = WritePdf(dir.filePath(QStringLiteral("dopis.pdf")), TPdfSpec{2});
    TPdfSpec letter;
    letter.width = 612;
    letter.height = 792;
    const QString neA4 = WritePdf(dir.filePath(QStringLiteral("letter.pdf")), letter);

    // Cases with an empty zprava must be stored. Four are stored, so four keys reach the batch.
    // "not A4" appends neA4 to the valid a4, which gives a two-file letter whose error also lands
    // in soubory. The last case gives a 60-character street and expects it cut to 45, with a note.
    const QList<TPripad> pripady = {
        {"valid", [](TCliDopis&) {}, {}},
        {"two-sided with a C4 envelope and barcode",
         [](TCliDopis& d) {
             d.tisk = kres::letters::trOboustranne;
             d.obalkaC4 = true;
             d.carovyKod = QStringLiteral("RR 42");
         },
         {}},
        {"abroad with a foreign postage type",
         [](TCliDopis& d) {
             d.adresat.iso = QStringLiteral("DE");
             d.adresat.psc = QStringLiteral("10115");
             d.vyplatne = 201;
         },
         {}},
        {"no file", [](TCliDopis& d) { d.pdf.clear(); },
         QStringLiteral("Musí být připojen PDF soubor a musí být tento soubor validní!")},
        {"a file that is not A4", [&](TCliDopis& d) { d.pdf << neA4; },
         QStringLiteral("Musí být připojen PDF soubor a musí být tento soubor validní!"), true},
        {"barcode with a letter outside ASCII", [](TCliDopis& d) { d.carovyKod = QStringLiteral("RŘ1"); },
         kres::letters::MsgCarovyKod()},
        {"sender without company or person", [](TCliDopis& d) { d.odesilatel.firma.clear(); },
         QStringLiteral("Musí být zadaná firma, nebo osoba")},
        {"sender's postcode too short", [](TCliDopis& d) { d.odesilatel.psc = QStringLiteral("602"); },
         QStringLiteral("PSČ musí mít pět znaků")},
        {"recipient's town of one letter", [](TCliDopis& d) { d.adresat.obec = QStringLiteral("B"); },
         QStringLiteral("Musí být zadaná obec")},
        {"recipient without postcode", [](TCliDopis& d) { d.adresat.psc.clear(); },
         QStringLiteral("Musí být zadané PSČ")},
        {"no postage type", [](TCliDopis& d) { d.vyplatne.reset(); },
         QStringLiteral("Musí být vybrán druh zásilky.")},
        {"a postage type not offered abroad",
         [](TCliDopis& d) {
             d.adresat.iso = QStringLiteral("DE");
             d.vyplatne = 101;
         },
         QStringLiteral("Musí být vybrán druh zásilky.")},
        {"fields longer than the form's are cut",
         [](TCliDopis& d) { d.adresat.ulice = QString(60, u'u'); },
         {}},
    };

    // Two separate installations, so the form and the command line write to separate databases
    // whose rows are compared afterwards; out collects the command line's error lines and notes.
    TLettersInstall form;
    TLettersInstall cli;
    TZachyceno out;
    TCliLetters letters(*cli.dm, cli.Sql(), out);
    QStringList klice;
    for (const TPripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // Each case starts from the same valid letter and then applies its one change, so a
        // refusal can only come from that change.
        TCliDopis d;
        d.pdf = {a4};
        d.odesilatel = Adresa(QStringLiteral("Alfa s.r.o."), QStringLiteral("Brno"), QStringLiteral("60200"));
        d.adresat = Adresa(QStringLiteral("Beta a.s."), QStringLiteral("Praha"), QStringLiteral("11000"));
        d.vyplatne = 101;
        p.zmena(d);

        // The same letter goes through both paths: f from the form driver on the first
        // installation, c from Pridej on the second.
        const auto f = PresFormular(*form.dm, form.Sql(), d);
        const TCliVysledekDopisu c = letters.Pridej(d);
        EXPECT_EQ(f.ok, p.zprava.isEmpty());
        EXPECT_EQ(c.ok, p.zprava.isEmpty());
        EXPECT_EQ(f.zprava, p.zprava);
        EXPECT_EQ(c.zprava, p.zprava);
        // The per-file errors must match too, and must be non-empty only in the case that sets
        // chybaSouboru.
        EXPECT_EQ(c.soubory, f.soubory);
        EXPECT_EQ(!c.soubory.isEmpty(), p.chybaSouboru);
        // Only stored letters have a key; refused ones leave no row and stay out of the batch.
        if (c.ok)
            klice << c.key;
    }
    // The batch runs once over all stored keys, after every case; on failure the captured error
    // lines are printed.
    ASSERT_TRUE(letters.Davka(klice)) << out.err.join(u'\n').toStdString();

    // The rows: the same values apart from the keys the two runs drew.
    const QString velmora = QStringLiteral("SELECT * FROM velmora ORDER BY rowid");
    const QString soubory = QStringLiteral("SELECT s.* FROM brelk_soubory s JOIN velmora v ON v.xmlsoubor = "
                                           "s.xmlsoubor ORDER BY v.rowid, s.poradi");
    // Both queries follow insertion order, so row i of one database pairs with row i of the other.
    // The non-empty check keeps two empty tables from passing as equal.
    for (const QString& sql : {velmora, soubory}) {
        QList<QVariantMap> ff = form.Rows(sql);
        QList<QVariantMap> cc = cli.Rows(sql);
        ASSERT_EQ(ff.size(), cc.size()) << sql.toStdString();
        ASSERT_FALSE(ff.isEmpty());
        for (int i = 0; i < ff.size(); ++i)
            for (const char* klic : {"xmlsoubor", "xmlsoubor_dodzak", "zmeneno", "soubor_dodzak"}) {
                ff[i].remove(QLatin1String(klic));
                cc[i].remove(QLatin1String(klic));
            }
        EXPECT_EQ(ff, cc) << sql.toStdString();
    }
    // The batch left every stored letter ready in the basket, as the form's dialog does.
    EXPECT_EQ(form.Rows(QStringLiteral("SELECT 1 FROM velmora WHERE zpracovani = 40")).size(), klice.size());
    // With four stored cases, each database must hold exactly four rows with zpracovani 40, one
    // per key in klice.
    EXPECT_EQ(cli.Rows(QStringLiteral("SELECT 1 FROM velmora WHERE zpracovani = 40")).size(), klice.size());
    // Only the cut field is worth a note.
    EXPECT_EQ(out.Poznamky(), QStringList{QStringLiteral("street cut to 45 characters")});
}
